// Writes each kind of PDF into a temporary folder, reads it back with qpdf and compares pages,
// resources, outline and metadata with what was asked for. Page contents are compared byte for
// byte, which works because the writers leave streams uncompressed. The first two tests cover the
// inline helpers of the header and touch no file.
#define POINTERHOLDER_TRANSITION 4
#include "cli/synthetic_pdf.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "testing/temp_dir.h"

namespace marlpdf::cli {
namespace {

// Joins the page's content streams in order, using the raw data. No filter is decoded, so a
// compressed stream would make the comparisons fail.
std::string page_content(QPDFPageObjectHelper& page) {
  std::string all;
  for (auto& s : page.getPageContents()) {
    auto data = s.getRawStreamData();
    all.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  }
  return all;
}

TEST(SyntheticPdf, SampleLinesHaveTheirLengths) {
  std::vector<std::size_t> lengths;
  for (const auto& line : bench_sample_lines()) lengths.push_back(line.size());
  // Sizes in bytes, in drawing order; an edit to a sample line that changes its length must be
  // matched here.
  EXPECT_EQ(lengths, (std::vector<std::size_t>{53, 67, 73, 68, 70, 75}));
}

TEST(SyntheticPdf, RgbaToRgb) {
  const struct {
    std::vector<std::uint8_t> rgba;
    std::vector<std::uint8_t> rgb;
  } rows[] = {
      {{}, {}},
      {{1, 2, 3, 4}, {1, 2, 3}},
      {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 5, 6, 7}},
      {{1, 2, 3, 4, 5, 6}, {1, 2, 3}},  // a partial group is dropped
  };
  // In the six-byte row the second group starts at index 4 and would need index 7, so the loop
  // stops after one pixel.
  for (const auto& row : rows) EXPECT_EQ(rgba_to_rgb(row.rgba), row.rgb);
}

TEST(SyntheticPdf, BenchSourceAndScannedPage) {
  // Declared before the QPDF objects and so destroyed after them; qpdf reads objects from the open
  // file on demand.
  marl_testing::TempDir dir;
  ASSERT_TRUE(write_bench_source_pdf(dir / "source.pdf"));
  // 4 * 2 * 3 = 24 bytes fit the 4 x 2 image. The 4 x 3 call below needs 36 and must be refused.
  const std::vector<std::uint8_t> rgb(4 * 2 * 3, 200);
  ASSERT_TRUE(write_scanned_pdf(dir / "scanned.pdf", 4, 2, rgb));
  EXPECT_FALSE(write_scanned_pdf(dir / "bad.pdf", 4, 3, rgb));

  QPDF source;
  source.processFile((dir / "source.pdf").c_str());
  EXPECT_EQ(source.getPDFVersion(), "1.4");
  auto pages = QPDFPageDocumentHelper(source).getAllPages();
  // An assertion, not an expectation, because the lines after it index pages[0].
  ASSERT_EQ(pages.size(), 1u);
  const std::string content = page_content(pages[0]);
  // rfind with position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(
      content.rfind(
          "BT\n/F1 14 Tf\n50 700 Td\n(MarlPdf v2 High Performance Offline PDF Search Engine) Tj\n",
          0),
      0u);
  EXPECT_NE(content.find("50 -35 Td\n(Microcontroller specifications"), std::string::npos);
  EXPECT_EQ(pages[0]
                .getObjectHandle()
                .getKey("/Resources")
                .getKey("/Font")
                .getKey("/F1")
                .getKey("/BaseFont")
                .getName(),
            "/Helvetica-Bold");

  QPDF scanned;
  scanned.processFile((dir / "scanned.pdf").c_str());
  auto spages = QPDFPageDocumentHelper(scanned).getAllPages();
  ASSERT_EQ(spages.size(), 1u);
  EXPECT_EQ(page_content(spages[0]), "q\n612 0 0 792 0 0 cm\n/Im1 Do\nQ\n");
  auto image = spages[0].getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/Im1");
  EXPECT_EQ(image.getDict().getKey("/Width").getIntValue(), 4);
  EXPECT_EQ(image.getDict().getKey("/Height").getIntValue(), 2);
  // The raw size equals the 24 input bytes only if the pixels were stored without a filter.
  EXPECT_EQ(image.getRawStreamData()->getSize(), rgb.size());
}

TEST(SyntheticPdf, SelfCheckSample) {
  marl_testing::TempDir dir;
  const std::vector<std::uint8_t> rgb(3 * 5 * 3, 255);
  ASSERT_TRUE(write_selfcheck_sample(dir / "sample.pdf", 3, 5, rgb));
  QPDF pdf;
  pdf.processFile((dir / "sample.pdf").c_str());
  EXPECT_EQ(pdf.getPDFVersion(), "1.4");
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  ASSERT_EQ(pages.size(), 2u);
  const std::string page1 = page_content(pages[0]);
  EXPECT_EQ(page1,
            "BT\n/F1 18 Tf\n80 700 Td\n(MarlPdf native photonic sensor) Tj\nET\n"
            "BT\n/F1 12 Tf\n80 660 Td\n(Supply voltage 2.7 V to 5.5 V) Tj\nET\n");
  EXPECT_EQ(page_content(pages[1]), "q\n612 0 0 792 0 0 cm\n/Im1 Do\nQ\n");
  QPDFOutlineDocumentHelper outlines(pdf);
  auto top = outlines.getTopLevelOutlines();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].getTitle(), "Electrical characteristics");
  EXPECT_TRUE(top[0].getKids().empty());
  // Compares object and generation numbers, which shows that the outline points at the page object
  // itself and not at a copy.
  EXPECT_EQ(top[0].getDestPage().getObjGen(), pages[0].getObjectHandle().getObjGen());
  auto info = pdf.getTrailer().getKey("/Info");
  EXPECT_EQ(info.getKey("/Author").getUTF8Value(), "Marl Selfcheck");
  EXPECT_EQ(info.getKey("/CreationDate").getUTF8Value(), "D:20200115103000Z");

  ASSERT_TRUE(write_selfcheck_scan_source(dir / "scan.pdf"));
  QPDF scan;
  scan.processFile((dir / "scan.pdf").c_str());
  auto spages = QPDFPageDocumentHelper(scan).getAllPages();
  ASSERT_EQ(spages.size(), 1u);
  EXPECT_EQ(page_content(spages[0]),
            "BT\n/F1 24 Tf\n60 500 Td\n(Scanned thermal calibration 2026) Tj\nET\n");
}

}  // namespace
}  // namespace marlpdf::cli
