#pragma once
// TextPage, the image record of the text layers, the full-page images and the empty pages: a header
// and, in the same block, the image with 16 spare rows and 16 spare columns. Ink pages (kind 1) keep
// one byte per colour channel and are blank at 0xFF; emboss pages (kind 2) one byte per cell or pixel,
// blank at 0. Blocks come from the counting allocator.
#include <cstddef>

#include "platform/core/types.h"

namespace drvrender {

enum TextPageKind : win::INT { kTextPageInk = 1, kTextPageEmboss = 2 };

struct TextPage {
  win::DWORD dwAllocSize;  // bytes of the whole block, header included
  win::INT m_Width;        // bytes per row
  win::INT m_Height;       // rows
  win::INT kind;
  // The smallest and largest column and row written since the last clear (-1 and 0 when none).
  win::INT minw;
  win::INT maxw;
  win::INT minh;
  win::INT maxh;
};

// Spare rows and columns kept beyond the image, so that writers may overshoot a little.
constexpr win::INT kTextPageSpare = 16;
// No layer or page may take more than this; a larger request fails like an allocation.
constexpr std::size_t kMaxTextPageBytes = std::size_t{1} << 30;

// Null when the size is not positive, too large, or cannot be allocated. The image starts blank.
TextPage* TextPage_new(win::INT width, win::INT height, win::INT kind);
void TextPage_delete(TextPage* page);  // null is ignored
TextPage* TextPage_getCopy(const TextPage* page);

// The image's first byte; rows are m_Width + kTextPageSpare bytes apart.
win::BYTE* TextPage_bits(TextPage* page);
const win::BYTE* TextPage_bits(const TextPage* page);
std::size_t TextPage_stride(const TextPage* page);

// A byte of the image; 255 outside it.
win::BYTE TextPage_get(const TextPage* page, win::INT x, win::INT y);
// The largest byte over a block of `w` by `h` from (x, y); bytes outside the image count as 255.
win::BYTE TextPage_maxBlock(const TextPage* page, win::INT x, win::INT y, win::INT w, win::INT h);
// Fills the image with the kind's blank value and forgets the written extent.
void TextPage_clear(TextPage* page);

}  // namespace drvrender
