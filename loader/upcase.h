// Upper-casing of names for the loader's object filter.
#pragma once

// Copies source (at most 255 characters) into target, with "a" to "z"
// turned to "A" to "Z" and every other byte unchanged. target may be source.
void UpperCase(char* target, const char* source);
