#pragma once

// Our own declarations of the part of PDFium's C interface that the worker
// calls. PDFium is not linked: it is loaded at run time from the resource
// folder (see pdf_library.h) and every function is reached through the
// pointer table below, filled by name. Handles are opaque pointers; the
// layouts of the few structures we pass are those of Linux x86-64, where the
// library's DWORD is an unsigned long of 8 bytes.

#include <cstddef>

namespace marl_core::worker::pdfium {

using Document = struct DocumentTag*;
using Page = struct PageTag*;
using TextPage = struct TextPageTag*;
using Bitmap = struct BitmapTag*;
using Bookmark = struct BookmarkTag*;
using Dest = struct DestTag*;
using Action = struct ActionTag*;
using PageObject = struct PageObjectTag*;

// Page-object types.
inline constexpr int kObjectText = 1;
inline constexpr int kObjectPath = 2;
inline constexpr int kObjectImage = 3;
inline constexpr int kObjectForm = 5;

// Render flags.
inline constexpr int kRenderAnnot = 0x01;
inline constexpr int kRenderReverseByteOrder = 0x10;

// Bitmap formats.
inline constexpr int kBitmapGray = 1;
inline constexpr int kBitmapBgr = 2;
inline constexpr int kBitmapBgrx = 3;
inline constexpr int kBitmapBgra = 4;

// Action types.
inline constexpr unsigned long kActionGoto = 1;

// Text render mode of an invisible text layer (typical of OCR output).
inline constexpr int kTextRenderInvisible = 3;

// Last-error codes after a failed load.
inline constexpr unsigned long kErrUnknown = 1;
inline constexpr unsigned long kErrFile = 2;
inline constexpr unsigned long kErrFormat = 3;
inline constexpr unsigned long kErrPassword = 4;
inline constexpr unsigned long kErrSecurity = 5;
inline constexpr unsigned long kErrPage = 6;

// FS_RECTF: a rectangle in page points.
struct RectF {
  float left, top, right, bottom;
};

// FS_MATRIX: a, b, c, d, e, f of a PDF transformation matrix.
struct Matrix {
  float a, b, c, d, e, f;
};

// FS_SIZEF: a page's size in points.
struct SizeF {
  float width, height;
};

struct QuadPoints {
  float x1, y1, x2, y2, x3, y3, x4, y4;
};

struct ImageMetadata {
  unsigned int width;
  unsigned int height;
  float horizontal_dpi;
  float vertical_dpi;
  unsigned int bits_per_pixel;
  int colorspace;
  int marked_content_id;
};
static_assert(sizeof(ImageMetadata) == 28);

// The reader handed to the custom-document loader: `get_block` copies `size`
// bytes from `position` into `buffer` and returns non-zero on success.
struct FileAccess {
  unsigned long file_length;
  int (*get_block)(void* param, unsigned long position, unsigned char* buffer, unsigned long size);
  void* param;
};
static_assert(sizeof(FileAccess) == 24);

struct FormFillInfo {
  int version;
  unsigned char rest[276];
};
static_assert(sizeof(FormFillInfo) == 280);

using FormHandle = struct FormTag*;

// The functions we call, in one table. Every entry is resolved by its
// exported name; a library that lacks one is refused.
struct Api {
  void (*FPDF_InitLibrary)();
  void (*FPDF_DestroyLibrary)();
  Document (*FPDF_LoadMemDocument64)(const void* data, std::size_t size, const char* password);
  Document (*FPDF_LoadCustomDocument)(FileAccess* access, const char* password);
  void (*FPDF_CloseDocument)(Document);
  unsigned long (*FPDF_GetLastError)();
  int (*FPDF_GetPageCount)(Document);
  int (*FPDF_GetPageSizeByIndexF)(Document, int index, SizeF* size);
  unsigned long (*FPDF_GetMetaText)(Document, const char* tag, void* buffer, unsigned long buflen);

  Page (*FPDF_LoadPage)(Document, int index);
  void (*FPDF_ClosePage)(Page);
  float (*FPDF_GetPageWidthF)(Page);
  float (*FPDF_GetPageHeightF)(Page);

  TextPage (*FPDFText_LoadPage)(Page);
  void (*FPDFText_ClosePage)(TextPage);
  int (*FPDFText_CountChars)(TextPage);
  unsigned int (*FPDFText_GetUnicode)(TextPage, int index);
  int (*FPDFText_GetCharBox)(TextPage, int index, double* left, double* right, double* bottom,
                             double* top);
  int (*FPDFText_GetLooseCharBox)(TextPage, int index, RectF* rect);
  int (*FPDFText_GetCharOrigin)(TextPage, int index, double* x, double* y);
  double (*FPDFText_GetFontSize)(TextPage, int index);
  int (*FPDFText_GetMatrix)(TextPage, int index, Matrix* matrix);
  unsigned long (*FPDFText_GetFontInfo)(TextPage, int index, void* buffer, unsigned long buflen,
                                        int* flags);
  int (*FPDFText_GetFontWeight)(TextPage, int index);
  int (*FPDFText_GetText)(TextPage, int start, int count, unsigned short* out);
  int (*FPDFText_GetBoundedText)(TextPage, double left, double top, double right, double bottom,
                                 unsigned short* buffer, int buflen);
  int (*FPDFText_CountRects)(TextPage, int start, int count);
  int (*FPDFText_GetRect)(TextPage, int index, double* left, double* top, double* right,
                          double* bottom);
  PageObject (*FPDFText_GetTextObject)(TextPage, int index);
  int (*FPDFTextObj_GetTextRenderMode)(PageObject);
  int (*FPDFText_IsGenerated)(TextPage, int index);
  int (*FPDFText_HasUnicodeMapError)(TextPage, int index);

  Bitmap (*FPDFBitmap_CreateEx)(int width, int height, int format, void* first_scan, int stride);
  int (*FPDFBitmap_FillRect)(Bitmap, int left, int top, int width, int height,
                             unsigned long color);
  void* (*FPDFBitmap_GetBuffer)(Bitmap);
  int (*FPDFBitmap_GetStride)(Bitmap);
  int (*FPDFBitmap_GetWidth)(Bitmap);
  int (*FPDFBitmap_GetHeight)(Bitmap);
  int (*FPDFBitmap_GetFormat)(Bitmap);
  void (*FPDFBitmap_Destroy)(Bitmap);
  void (*FPDF_RenderPageBitmap)(Bitmap, Page, int start_x, int start_y, int size_x, int size_y,
                                int rotate, int flags);
  int (*FPDF_PageToDevice)(Page, int start_x, int start_y, int size_x, int size_y, int rotate,
                           double page_x, double page_y, int* device_x, int* device_y);

  FormHandle (*FPDFDOC_InitFormFillEnvironment)(Document, FormFillInfo* info);
  void (*FPDFDOC_ExitFormFillEnvironment)(FormHandle);
  void (*FORM_OnAfterLoadPage)(Page, FormHandle);
  void (*FORM_OnBeforeClosePage)(Page, FormHandle);
  void (*FPDF_FFLDraw)(FormHandle, Bitmap, Page, int start_x, int start_y, int size_x, int size_y,
                       int rotate, int flags);

  Bookmark (*FPDFBookmark_GetFirstChild)(Document, Bookmark parent);
  Bookmark (*FPDFBookmark_GetNextSibling)(Document, Bookmark);
  unsigned long (*FPDFBookmark_GetTitle)(Bookmark, void* buffer, unsigned long buflen);
  Dest (*FPDFBookmark_GetDest)(Document, Bookmark);
  Action (*FPDFBookmark_GetAction)(Bookmark);
  unsigned long (*FPDFAction_GetType)(Action);
  Dest (*FPDFAction_GetDest)(Document, Action);
  int (*FPDFDest_GetDestPageIndex)(Document, Dest);

  int (*FPDFPage_CountObjects)(Page);
  PageObject (*FPDFPage_GetObject)(Page, int index);
  int (*FPDFPageObj_GetType)(PageObject);
  int (*FPDFPageObj_GetBounds)(PageObject, float* left, float* bottom, float* right, float* top);
  int (*FPDFPageObj_GetRotatedBounds)(PageObject, QuadPoints* quad);
  int (*FPDFImageObj_GetImageMetadata)(PageObject, Page, ImageMetadata* meta);
  int (*FPDFImageObj_GetImagePixelSize)(PageObject, unsigned int* width, unsigned int* height);
};

}  // namespace marl_core::worker::pdfium
