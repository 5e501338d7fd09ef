// How the program shows a model file it takes as it is, and the words every
// door says of a file before converting it: the native tools and the page's
// module both judge with these.
#pragma once
#include <string>

#include "convert/fit.h"

namespace convert {

// Empty when the program shows the model its loader stored well; else why
// not ("the program takes it but shows it 5 rows high"): smaller than a
// third of the screen's height, or reaching past the screen as it turns.
std::string ShowsBadly(const Model& loaded);

// "rock.3ds looks damaged or cut short: its main chunk declares ...": name
// is the file's name, missing what the declared-size checks found missing.
std::string CutShort(const std::string& name, const std::string& missing);

// "rock.3ds: the program takes it but shows it 5 rows high; scaled to fit".
std::string ScaledToFit(const std::string& name, const std::string& badly);

}  // namespace convert
