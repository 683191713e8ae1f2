#pragma once

// The two wordmark artworks as SVG text: the small one in the bottom-right
// corner (accent colour) and the header one (cream).
extern const char* const cornerWordmarkSvg;
extern const char* const productWordmarkSvg;
