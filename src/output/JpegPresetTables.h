#pragma once

struct jpeg_compress_struct;

// Huffman tables made once, beforehand, from the symbol counts of the thumbnails and previews the
// program writes of camera photographs at quality 90 (tools/jpegtables makes them), every symbol a
// baseline stream may hold given a code so that any picture can be coded with them. They code such
// a picture in about 2.5 % more bytes than tables made for the picture itself and 6-7 % fewer than
// the standard tables of the JPEG standard's annex K, in one pass: tables made for the picture
// cost a second pass over its coefficients to count them (and the whole image's coefficients held
// meanwhile), two to two and a half times the encoder's time on a thumbnail.
namespace jpegpreset {

// Replaces the compressor's four Huffman tables (after jpeg_set_defaults) with the preset ones of
// the sampling: the thumbnails' (4:2:0) or the previews' (4:4:4). Written in the stream's DHT
// segment as every table is, so that any decoder reads the stream.
void setHuffmanTables(jpeg_compress_struct &cinfo, bool subsampledChroma);

} // namespace jpegpreset
