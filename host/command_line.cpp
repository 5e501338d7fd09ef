// The shared parse of a host program's command line through CLI11, with a
// help layout in the plain notation of Debian tools: "-f, --force",
// "--model FILE", ranges and defaults said in words after the description,
// text wrapped to 79 columns. help2man reads the same text for the man pages.
#include "host/command_line.h"

#include <stdio.h>

#include <memory>
#include <sstream>
#include <string>

namespace host {
namespace {

const size_t kLineWidth = 79;

// Wraps every line of text longer than width at spaces; shorter lines, and
// the breaks already in it, stay as they are.
std::string Wrap(const std::string& text, size_t width) {
  std::istringstream lines(text);
  std::string wrapped, line;
  while (std::getline(lines, line)) {
    while (line.size() > width) {
      size_t cut = line.rfind(' ', width);
      if (cut == std::string::npos || cut == 0) cut = line.find(' ', width);
      if (cut == std::string::npos) break;
      wrapped += line.substr(0, cut) + '\n';
      line.erase(0, line.find_first_not_of(' ', cut));
    }
    wrapped += line + '\n';
  }
  if (!text.empty() && text.back() != '\n') wrapped.pop_back();
  return wrapped;
}

class PlainFormatter : public CLI::Formatter {
 public:
  PlainFormatter() { label("Positionals", "Arguments"); }

  std::string make_description(const CLI::App* app) const override {
    return Wrap(CLI::Formatter::make_description(app), kLineWidth);
  }

  std::string make_footer(const CLI::App* app) const override {
    return Wrap(CLI::Formatter::make_footer(app), kLineWidth);
  }

  // "-f, --force", and long-only options lined up under the long names.
  std::string make_option_name(const CLI::Option* opt, bool positional) const override {
    if (positional) return opt->get_name(true, false);
    std::string names;
    for (const std::string& name : opt->get_snames()) names += "-" + name + ", ";
    if (names.empty()) names = "    ";
    for (size_t i = 0; i < opt->get_lnames().size(); ++i)
      names += (i ? ", --" : "--") + opt->get_lnames()[i];
    return names;
  }

  // Only the value's name: CLI11 appends its checks' and default's notation
  // to it ("UINT:UINT in [1 - 1201]=1201"), which the description says instead.
  std::string make_option_opts(const CLI::Option* opt) const override {
    if (opt->get_positional() || opt->get_type_size() == 0) return "";
    const std::string type = BaseType(opt);
    if (type == "UINT" || type == "INT") return " N";
    if (type == "FLOAT") return " NUMBER";
    return " " + type;
  }

  std::string make_option_desc(const CLI::Option* opt) const override {
    std::string notes;
    // The checks describe themselves after the value's own type name.
    std::istringstream checks(opt->get_type_name().substr(BaseType(opt).size()));
    for (std::string check; std::getline(checks, check, ':');) {
      // A range says "<type> in [<min> - <max>]".
      const size_t from = check.find("in ["), to = check.find(" - ", from);
      if (from != std::string::npos && to != std::string::npos && check.back() == ']')
        notes = "from " + check.substr(from + 4, to - from - 4) + " to " +
                check.substr(to + 3, check.size() - to - 4);
      else if (check == "POSITIVE")
        notes = "more than 0";
      else if (check == "NONNEGATIVE")
        notes = "0 or more";
    }
    if (!opt->get_default_str().empty())
      notes += (notes.empty() ? "default " : ", default ") + opt->get_default_str();
    std::string text = opt->get_description();
    if (!notes.empty()) text += " (" + notes + ")";
    return Wrap(text, kLineWidth - get_column_width());
  }

 private:
  static std::string BaseType(const CLI::Option* opt) {
    const std::string full = opt->get_type_name();
    return full.substr(0, full.find(':'));
  }
};

}  // namespace

int ParseCommandLine(CLI::App& app, int argc, char** argv, int failure_code) {
  app.formatter(std::make_shared<PlainFormatter>());
  app.set_help_flag("-h,--help", "display this help and exit");
  app.set_version_flag("--version", app.get_name() + " " + SPIN3DS_VERSION,
                       "output version information and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    printf("%s", app.help().c_str());
    return 0;
  } catch (const CLI::CallForVersion& e) {
    printf("%s\n", e.what());
    return 0;
  } catch (const CLI::ParseError& e) {
    fprintf(stderr, "%s: %s (see --help)\n", app.get_name().c_str(), e.what());
    return failure_code;
  }
  return -1;
}

}  // namespace host
