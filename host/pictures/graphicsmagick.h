#pragma once
// GraphicsMagick as the decoder of pictures of other kinds (PCX of any size
// and depth, GIF, PNG, JPEG, BMP) for made collections and velmora-collect:
// decoded, scaled to the 320x200 screen and reduced to 256 colours, with
// limits on the memory a picture may take. The web page has no decoder.
namespace host {

// Hands the decoder to collect/ (collect::SetPictureDecoder).
void UseGraphicsMagick();

// Starts GraphicsMagick once for the process with the viewer's limits; for
// code that uses it itself (tests, benchmarks). The decoder calls it.
void StartGraphicsMagick();

}  // namespace host
