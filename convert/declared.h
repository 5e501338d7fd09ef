// What a mesh file says of itself against what it holds: the counts in a
// PLY header against its data and its faces' corners against its vertices,
// a binary STL's triangle count and a 3DS or GLB file's lengths against the
// file's size, and whether an ASCII STL or an OBJ file stops in the middle.
// The import library fills a file that stops short with made-up or missing
// faces and reports it as whole; this check runs first, in the converter
// itself, and names what is missing. It runs outside the isolated reader,
// so every count it takes from a file is checked before it is used.
#pragma once
#include <string>

namespace convert {

// Empty when the file holds all it declares, or is of a kind that declares
// nothing; else one line, such as "its header declares 96 vertices and 192
// faces; it holds 29 and 40". path names a regular file.
std::string MissingFromDeclared(const std::string& path);

// The same checks on a file's bytes, for a file whose name ends in
// .extension (any case).
std::string MissingFromBytes(const std::string& extension, const std::string& bytes);

}  // namespace convert
