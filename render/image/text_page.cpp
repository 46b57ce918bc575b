/*
 * Allocates each page as one block: a header followed by an image of (width + 16) by (height + 16)
 * bytes, so the bits start at page + 1 and a copy is a single memcpy. Reads check only the width
 * and height without the spares, answering 255 outside, and block maxima are built on those reads.
 * Clear refills the whole image, spares included, with the kind's blank and resets the written
 * extent.
 */
#include "render/image/text_page.h"

#include <cstring>

#include "render/base/alloc.h"

namespace drvrender {

namespace {

win::BYTE blankOf(win::INT kind) { return kind == kTextPageInk ? 0xFF : 0x00; }

std::size_t imageBytes(win::INT width, win::INT height) {
  // Counts the spare rows and columns too, so 30 by 10 takes 46 * 26 = 1196 bytes.
  return (static_cast<std::size_t>(width) + kTextPageSpare) * (static_cast<std::size_t>(height) + kTextPageSpare);
}

}  // namespace

TextPage* TextPage_new(win::INT width, win::INT height, win::INT kind) {
  if (width <= 0 || height <= 0 || (kind != kTextPageInk && kind != kTextPageEmboss)) return nullptr;
  // Both factors stay below 2^31 + 16, so the product fits a 64-bit size.
  std::size_t total = sizeof(TextPage) + imageBytes(width, height);
  // The 2^30 cap also keeps the value stored in the DWORD dwAllocSize exact.
  if (total > kMaxTextPageBytes) return nullptr;
  auto* page = static_cast<TextPage*>(mymalloc(total));
  if (!page) return nullptr;
  page->dwAllocSize = static_cast<win::DWORD>(total);
  page->m_Width = width;
  page->m_Height = height;
  page->kind = kind;
  // Clearing fills the image and sets the extent fields; nothing else here initialises them.
  TextPage_clear(page);
  return page;
}

void TextPage_delete(TextPage* page) {
  if (page) myfree(page);
}

TextPage* TextPage_getCopy(const TextPage* page) {
  if (!page) return nullptr;
  auto* copy = static_cast<TextPage*>(mymalloc(page->dwAllocSize));
  // Copies the header as well, so size, kind and written extent match the original; the result is
  // null when allocation fails.
  if (copy) std::memcpy(static_cast<void*>(copy), page, page->dwAllocSize);
  return copy;
}

win::BYTE* TextPage_bits(TextPage* page) { return reinterpret_cast<win::BYTE*>(page + 1); }
const win::BYTE* TextPage_bits(const TextPage* page) { return reinterpret_cast<const win::BYTE*>(page + 1); }
std::size_t TextPage_stride(const TextPage* page) { return static_cast<std::size_t>(page->m_Width) + kTextPageSpare; }

win::BYTE TextPage_get(const TextPage* page, win::INT x, win::INT y) {
  // The spare rows and columns count as outside: only m_Width by m_Height is readable.
  if (!page || x < 0 || y < 0 || x >= page->m_Width || y >= page->m_Height) return 255;
  return TextPage_bits(page)[static_cast<std::size_t>(y) * TextPage_stride(page) + static_cast<std::size_t>(x)];
}

win::BYTE TextPage_maxBlock(const TextPage* page, win::INT x, win::INT y, win::INT w, win::INT h) {
  win::BYTE best = 0;
  // A zero or negative w or h runs no loop and gives 0.
  for (win::INT r = 0; r < h; ++r)
    for (win::INT c = 0; c < w; ++c) {
      // Past INT_MAX is outside the image anyway.
      long long cx = static_cast<long long>(x) + c, cy = static_cast<long long>(y) + r;
      win::BYTE v = (cx > 0x7FFFFFFF || cy > 0x7FFFFFFF)
                        ? 255
                        : TextPage_get(page, static_cast<win::INT>(cx), static_cast<win::INT>(cy));
      if (v > best) best = v;
      // 255 is the largest possible byte, so the scan can stop here.
      if (best == 255) return best;
    }
  return best;
}

void TextPage_clear(TextPage* page) {
  if (!page) return;
  std::memset(TextPage_bits(page), blankOf(page->kind), imageBytes(page->m_Width, page->m_Height));
  page->minw = -1;
  page->maxw = 0;
  page->minh = -1;
  page->maxh = 0;
}

}  // namespace drvrender
