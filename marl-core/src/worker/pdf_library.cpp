#include "worker/pdf_library.h"

#include <dlfcn.h>

#include <atomic>
#include <utility>

#include <fmt/format.h>

#include "runtime/resource_dir.h"
#include "paths/path_key.h"

namespace marl_core::worker {
namespace {

// PDFium keeps process-wide state; it is initialised by the one binding.
std::atomic<bool> g_installed{false};

// Deep binding keeps PDFium's bundled FreeType and C++ runtime from
// interposing on ours. AddressSanitizer refuses to run a library loaded that
// way (the library would bypass its allocator), so the sanitizer build binds
// normally; a worker holds no other FreeType for PDFium's to clash with.
#ifdef MARL_SANITIZE
constexpr int kPdfiumOpenFlags = RTLD_NOW | RTLD_LOCAL;
#else
constexpr int kPdfiumOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

template <typename Fn>
bool resolve(void* handle, const char* name, Fn& slot, std::string& missing) {
  void* sym = dlsym(handle, name);
  if (!sym) {
    if (missing.empty()) missing = name;
    return false;
  }
  slot = reinterpret_cast<Fn>(sym);
  return true;
}

std::string resolve_all(void* h, pdfium::Api& a) {
  std::string missing;
#define MARL_BIND(name) resolve(h, #name, a.name, missing)
  MARL_BIND(FPDF_InitLibrary);
  MARL_BIND(FPDF_DestroyLibrary);
  MARL_BIND(FPDF_LoadMemDocument64);
  MARL_BIND(FPDF_LoadCustomDocument);
  MARL_BIND(FPDF_CloseDocument);
  MARL_BIND(FPDF_GetLastError);
  MARL_BIND(FPDF_GetPageCount);
  MARL_BIND(FPDF_GetPageSizeByIndexF);
  MARL_BIND(FPDF_GetMetaText);
  MARL_BIND(FPDF_LoadPage);
  MARL_BIND(FPDF_ClosePage);
  MARL_BIND(FPDF_GetPageWidthF);
  MARL_BIND(FPDF_GetPageHeightF);
  MARL_BIND(FPDFText_LoadPage);
  MARL_BIND(FPDFText_ClosePage);
  MARL_BIND(FPDFText_CountChars);
  MARL_BIND(FPDFText_GetUnicode);
  MARL_BIND(FPDFText_GetCharBox);
  MARL_BIND(FPDFText_GetLooseCharBox);
  MARL_BIND(FPDFText_GetCharOrigin);
  MARL_BIND(FPDFText_GetFontSize);
  MARL_BIND(FPDFText_GetMatrix);
  MARL_BIND(FPDFText_GetFontInfo);
  MARL_BIND(FPDFText_GetFontWeight);
  MARL_BIND(FPDFText_GetText);
  MARL_BIND(FPDFText_GetBoundedText);
  MARL_BIND(FPDFText_CountRects);
  MARL_BIND(FPDFText_GetRect);
  MARL_BIND(FPDFText_GetTextObject);
  MARL_BIND(FPDFTextObj_GetTextRenderMode);
  MARL_BIND(FPDFText_IsGenerated);
  MARL_BIND(FPDFText_HasUnicodeMapError);
  MARL_BIND(FPDFBitmap_CreateEx);
  MARL_BIND(FPDFBitmap_FillRect);
  MARL_BIND(FPDFBitmap_GetBuffer);
  MARL_BIND(FPDFBitmap_GetStride);
  MARL_BIND(FPDFBitmap_GetWidth);
  MARL_BIND(FPDFBitmap_GetHeight);
  MARL_BIND(FPDFBitmap_GetFormat);
  MARL_BIND(FPDFBitmap_Destroy);
  MARL_BIND(FPDF_RenderPageBitmap);
  MARL_BIND(FPDF_PageToDevice);
  MARL_BIND(FPDFDOC_InitFormFillEnvironment);
  MARL_BIND(FPDFDOC_ExitFormFillEnvironment);
  MARL_BIND(FORM_OnAfterLoadPage);
  MARL_BIND(FORM_OnBeforeClosePage);
  MARL_BIND(FPDF_FFLDraw);
  MARL_BIND(FPDFBookmark_GetFirstChild);
  MARL_BIND(FPDFBookmark_GetNextSibling);
  MARL_BIND(FPDFBookmark_GetTitle);
  MARL_BIND(FPDFBookmark_GetDest);
  MARL_BIND(FPDFBookmark_GetAction);
  MARL_BIND(FPDFAction_GetType);
  MARL_BIND(FPDFAction_GetDest);
  MARL_BIND(FPDFDest_GetDestPageIndex);
  MARL_BIND(FPDFPage_CountObjects);
  MARL_BIND(FPDFPage_GetObject);
  MARL_BIND(FPDFPageObj_GetType);
  MARL_BIND(FPDFPageObj_GetBounds);
  MARL_BIND(FPDFPageObj_GetRotatedBounds);
  MARL_BIND(FPDFImageObj_GetImageMetadata);
  MARL_BIND(FPDFImageObj_GetImagePixelSize);
#undef MARL_BIND
  return missing;
}

}  // namespace

std::expected<PdfiumBinding, std::string> PdfiumBinding::load(
    const std::filesystem::path& library_path) {
  if (!library_path.is_absolute()) {
    return std::unexpected(
        fmt::format("Failed to load Pdfium: {} is not an absolute path",
                    marl_core::paths::path_in_message(library_path)));
  }
  if (g_installed.load()) {
    return std::unexpected(
        std::string("Failed to load Pdfium: the library is already bound in this process"));
  }
  dlerror();
  void* handle = dlopen(library_path.c_str(), kPdfiumOpenFlags);
  if (!handle) {
    const char* why = dlerror();
    return std::unexpected(fmt::format("Failed to load Pdfium: {}", why ? why : "dlopen failed"));
  }
  PdfiumBinding b;
  b.handle_ = handle;
  std::string missing = resolve_all(handle, b.api_);
  if (!missing.empty()) {
    dlclose(handle);
    b.handle_ = nullptr;
    return std::unexpected(
        fmt::format("Failed to load Pdfium: {} lacks the function {}",
                    marl_core::paths::path_in_message(library_path), missing));
  }
  bool expected = false;
  if (!g_installed.compare_exchange_strong(expected, true)) {
    dlclose(handle);
    b.handle_ = nullptr;
    return std::unexpected(
        std::string("Failed to load Pdfium: the library is already bound in this process"));
  }
  b.api_.FPDF_InitLibrary();
  return b;
}

PdfiumBinding::PdfiumBinding(PdfiumBinding&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), api_(other.api_) {}

PdfiumBinding::~PdfiumBinding() {
  // The library stays mapped and initialised until the process ends: the
  // binding lives as long as the worker, and PDFium cannot be initialised a
  // second time in one process anyway. Destroying it here would only race
  // with the exit handlers of its bundled runtime.
  (void)handle_;
}

std::expected<const PdfiumBinding*, std::string> bind_pdfium(WorkerState& state) {
  if (auto* b = state.pdfium.get<PdfiumBinding>()) return b;
  auto path = runtime::resource_library_path("libpdfium.so");
  if (!path) return std::unexpected(fmt::format("Failed to load Pdfium: {}", path.error().message));
  auto binding = PdfiumBinding::load(*path);
  if (!binding) return std::unexpected(binding.error());
  return &state.pdfium.emplace(std::make_unique<PdfiumBinding>(std::move(*binding)));
}

}  // namespace marl_core::worker
