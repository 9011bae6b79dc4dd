// What libsndfile lets pass: it reads a WAV cut short up to where the bytes end and takes
// the shorter length for the whole, and it plays an Ogg stream that lost its end as far as it
// goes. Both look like a complete, shorter recording; these checks read the container itself
// so that a recording cut short is reported rather than decoded in part without a word.
#pragma once

#include <string>

namespace sparkwheel::platform::sndfile {

// "" when the container of the file (of libsndfile's major format, SF_FORMAT_WAV, ...)
// holds all it claims, else what is missing. Formats not checked here, and files that cannot
// be read back (a pipe), give "".
std::string containerProblem(const std::string& path, int majorFormat);

}  // namespace sparkwheel::platform::sndfile
