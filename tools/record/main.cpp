// spin3ds-record: runs the program on the virtual PC in deterministic mode,
// without a window, and records what it showed: frames as PNG files or an
// animated GIF, and a JSON report of the run and of what it left behind.
#include <stdio.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "driver/program.h"
#include "host/command_line.h"
#include "host/gif_writer.h"
#include "host/png_writer.h"
#include "pc/platform.h"
#include "pc/virtual/machine.h"
#include "tools/record/keys_file.h"

namespace {

// Exit codes for anything that went wrong on the recorder's side, kept apart
// from the program's own (0, or a run-time error's 200 and up): the
// recorder's own failure, and a program that ended before its first frame,
// leaving nothing to record (a missing or bad model).
const int kMachineFailure = 2;
const int kNoFrame = 3;

int Failure(const std::string& message) {
  fprintf(stderr, "spin3ds-record: %s\n", message.c_str());
  return kMachineFailure;
}

std::string HexHash(uint64_t hash) {
  char text[17];
  snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The program's output is DOS bytes, not UTF-8; carrying each byte as the
// code point of the same value keeps it exact and the JSON valid.
std::string BytesAsUtf8(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

nlohmann::json Report(const vpc::RunResult& result, bool timed_out, const nlohmann::json& model) {
  nlohmann::json report;
  if (!model.is_null()) report["model"] = model;
  report["timed_out"] = timed_out;
  report["exit_code"] = result.exit_code;
  report["stdout"] = BytesAsUtf8(result.stdout_text);
  report["frames"] = result.frames;
  nlohmann::json hashes = nlohmann::json::array();
  for (uint64_t hash : result.frame_hashes) hashes.push_back(HexHash(hash));
  report["frame_hashes"] = hashes;
  report["bios_ticks"] = result.bios_ticks;
  report["bios_keys_buffered"] = result.bios_keys_buffered;
  report["virtual_seconds"] = static_cast<double>(result.virtual_ns) / 1e9;
  report["video_mode_changed"] = result.video_mode_changed;
  const vpc::Contract& c = result.contract;
  report["contract"] = {
      {"vector8_restored", c.vector8_restored}, {"vector9_restored", c.vector9_restored},
      {"pit_restored", c.pit_restored},         {"text_mode", c.text_mode},
      {"eoi_balanced", c.eoi_balanced},         {"interrupts_enabled", c.interrupts_enabled},
  };
  return report;
}

// A frame folder must exist and take files before the run starts, so that a
// typo fails in a moment instead of after the whole animation. *made is the
// outermost folder it had to create ("" if none), for RemoveMadeFolders.
bool PrepareFrameFolder(const std::string& dir, std::filesystem::path* made, std::string* error) {
  for (std::filesystem::path p = std::filesystem::absolute(dir); !std::filesystem::exists(p);
       p = p.parent_path())
    *made = p;
  std::error_code code;
  std::filesystem::create_directories(dir, code);
  if (!std::filesystem::is_directory(dir)) {
    *error = "cannot create frame folder " + dir + (code ? ": " + code.message() : "");
    return false;
  }
  if (access(dir.c_str(), W_OK) != 0) {
    *error = "cannot write into frame folder " + dir;
    return false;
  }
  return true;
}

// Takes back the folders PrepareFrameFolder made, innermost first; remove()
// leaves any that something else has put a file into.
void RemoveMadeFolders(const std::string& dir, const std::filesystem::path& made) {
  if (made.empty()) return;
  std::error_code ignored;
  for (std::filesystem::path p = std::filesystem::absolute(dir);; p = p.parent_path()) {
    std::filesystem::remove(p, ignored);
    if (p == made || p == p.parent_path()) break;
  }
}

struct Options {
  uint64_t frames = 70;
  uint64_t skip = 0;
  std::string keys_path;
  std::string out_dir;
  std::string gif_path;
  std::string report_path;
  std::string model;
  bool as_is = false;
  uint32_t port_cost_ns = vpc::Config().port_cost_ns;
  double timeout_s = 10;
};

// A program that never ends would hang every script and CI run that records
// it, so the run has a deadline in virtual time: the time its frames should
// take plus a margin, or the margin after Esc once Esc has been pressed.
// Past it the program gets a run-time error, so that it still ends through
// its termination chain and the report shows what it left behind; should
// even that not end it, the recorder gives up.
class Watchdog {
 public:
  Watchdog(double margin_s, uint64_t frames)
      : margin_ns_(static_cast<uint64_t>(margin_s * 1e9)),
        deadline_ns_(frames * kFramePeriodNs + margin_ns_) {}

  void EscPressed(uint64_t now_ns) { deadline_ns_ = now_ns + margin_ns_; }

  void Check(vpc::Machine& machine, uint64_t now_ns) {
    if (now_ns <= deadline_ns_) return;
    if (!expired_) {
      expired_ = true;
      machine.RaiseRunError(kRunErrorCode);
      deadline_ns_ = now_ns + kGraceNs;
      return;
    }
    fprintf(stderr,
            "spin3ds-record: the program did not end, not even after a "
            "run-time error\n");
    fflush(stdout);
    _exit(kMachineFailure);
  }

  bool expired() const { return expired_; }

 private:
  static const uint64_t kFramePeriodNs = 14268123;  // 1 / 70.086 Hz
  static const uint64_t kGraceNs = 1000000000;
  static const uint8_t kRunErrorCode = 255;
  uint64_t margin_ns_;
  uint64_t deadline_ns_;
  bool expired_ = false;
};

const char kDescription[] =
    "Runs spin3ds on the virtual PC in deterministic mode, without a window,\n"
    "in the current folder (which must hold OBJMODEL.3DS unless --model\n"
    "names the file to serve under that name), and records it. A --model\n"
    "file the program does not take as it is (another format, or a 3DS\n"
    "file past its limits) is converted first, as spin3ds-convert does, and\n"
    "one line on stderr says so; --as-is serves it unchanged.\n"
    "The program's standard output is passed through unchanged and its exit\n"
    "code is the recorder's; a failure of the recorder itself exits with 2.\n"
    "A program that ends before its first frame (no model, or a bad one)\n"
    "exits with 3: the report still shows its exit code and message, and\n"
    "no GIF or frame folder is left behind.\n"
    "\n"
    "Keys file: one event per line, \"<time-ms> <byte> [<byte>...]\", e.g.\n"
    "\"1500 01\" or \"2000.5 E0 48\": hexadecimal scancode bytes fed to the\n"
    "keyboard controller at that virtual time in milliseconds (fractions\n"
    "allowed), in order; times never go backwards; '#' starts a comment.";

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app(kDescription, "spin3ds-record");
  app.add_option("--frames", options.frames,
                 "press and release Esc once the N-th frame has been shown "
                 "(and the program has taken over the keyboard)")
      ->type_name("N")
      ->capture_default_str();
  app.add_option("--skip", options.skip, "leave the first N shown frames out of --out and --gif")
      ->type_name("N")
      ->capture_default_str();
  app.add_option("--keys", options.keys_path, "timed scancode bytes to type")->type_name("FILE");
  app.add_option("--out", options.out_dir, "write every shown frame as DIR/frame-00001.png upward")
      ->type_name("DIR");
  app.add_option("--gif", options.gif_path, "write the shown frames as an animated GIF")
      ->type_name("FILE");
  app.add_option("--report", options.report_path, "write a JSON report of the run")
      ->type_name("FILE");
  app.add_option("--model", options.model, "serve FILE to the program as its OBJMODEL.3DS")
      ->type_name("FILE")
      ->check(CLI::ExistingFile);
  app.add_flag("--as-is", options.as_is,
               "serve the --model file unchanged, even when the program will refuse it");
  app.add_option("--port-cost-ns", options.port_cost_ns, "virtual time charged per port access")
      ->type_name("N")
      ->capture_default_str();
  app.add_option("--timeout", options.timeout_s,
                 "virtual seconds the program may run beyond its frames, or "
                 "after Esc, before it is stopped as hung")
      ->type_name("SECONDS")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  const int parsed = host::ParseCommandLine(app, argc, argv, kMachineFailure);
  if (parsed >= 0) return parsed;
  // Without a frame to press Esc after, the run would never end.
  if (options.frames == 0) return Failure("--frames must be at least 1");

  std::string error;
  std::vector<record::TimedByte> keys;
  if (!options.keys_path.empty() && !record::ReadKeysFile(options.keys_path, &keys, &error)) {
    return Failure(error);
  }
  std::filesystem::path made_folder;
  if (!options.out_dir.empty() && !PrepareFrameFolder(options.out_dir, &made_folder, &error)) {
    return Failure(error);
  }
  image::GifWriter gif;
  if (!options.gif_path.empty() &&
      !gif.Open(options.gif_path, pc::SCREEN_WIDTH, pc::SCREEN_HEIGHT, &error)) {
    return Failure(error);
  }
  std::ofstream report_file;
  if (!options.report_path.empty()) {
    report_file.open(options.report_path, std::ios::binary | std::ios::trunc);
    if (!report_file) return Failure("cannot write report " + options.report_path);
  }

  vpc::Config config;
  config.clock = vpc::ClockMode::Deterministic;
  config.port_cost_ns = options.port_cost_ns;
  config.root_dir = "";  // the current folder, where OBJMODEL.3DS is
  // The watchdog's run-time error ends the program through its own chain.
  config.run_error = pc::Exit;
  // The converted model's file lives as long as served does.
  convert::Served served;
  nlohmann::json model_report;
  if (!options.model.empty()) {
    if (options.as_is) {
      served.ok = true;
      served.path = std::filesystem::absolute(options.model).string();
    } else {
      served = convert::ServeModel(options.model);
      if (!served.ok)
        return Failure(served.line + "; give --model a mesh file (OBJ, STL, PLY, glTF, 3DS)");
      if (served.converted) fprintf(stderr, "spin3ds-record: %s\n", served.line.c_str());
    }
    model_report = {{"file", options.model}, {"converted", served.converted}};
    if (served.converted) model_report["conversion"] = served.line;
    config.mapped_files[MODEL_FILE_NAME] = served.path;
  }
  vpc::RunResult result;
  std::string output_error;
  Watchdog watchdog(options.timeout_s, options.frames);
  try {
    vpc::Machine machine(config);
    for (const record::TimedByte& key : keys) machine.QueueKey(key.at_ns, key.byte);
    uint64_t shown = 0;
    bool esc_pressed = false;
    // An Esc pressed before the program's keyboard handler is in place goes
    // to the BIOS and is lost, so the press waits for the handler.
    machine.OnInterruptPoint([&](uint64_t now_ns) { watchdog.Check(machine, now_ns); });
    machine.OnFrame([&](uint64_t, const uint8_t* rgb) {
      ++shown;
      const bool kept = shown > options.skip;
      if (kept && output_error.empty() && !options.out_dir.empty()) {
        char name[32];
        snprintf(name, sizeof name, "frame-%05llu.png", static_cast<unsigned long long>(shown));
        image::WritePng((std::filesystem::path(options.out_dir) / name).string(), pc::SCREEN_WIDTH,
                        pc::SCREEN_HEIGHT, rgb, &output_error);
      }
      if (kept && output_error.empty() && !options.gif_path.empty()) {
        gif.AddFrame(rgb, machine.Now(), &output_error);
      }
      // A failed output makes the rest of the run worthless: end it now,
      // through the program's own exit path, rather than run to the end.
      const bool listening = machine.KeyboardHandlerInstalled();
      if (!esc_pressed && ((shown >= options.frames && listening) || !output_error.empty())) {
        machine.PressEsc();
        esc_pressed = true;
        watchdog.EscPressed(machine.Now());
      }
    });
    result = machine.Run(ProgramMain);
  } catch (const std::exception& e) {
    return Failure(std::string("the virtual PC failed: ") + e.what());
  }

  fwrite(result.stdout_text.data(), 1, result.stdout_text.size(), stdout);
  fflush(stdout);

  if (!options.gif_path.empty()) {
    std::string close_error;
    if (!gif.Close(&close_error) && output_error.empty()) output_error = close_error;
  }
  if (report_file.is_open()) {
    report_file << Report(result, watchdog.expired(), model_report).dump(2) << '\n';
    report_file.close();
    if (!report_file && output_error.empty()) {
      output_error = "cannot write report " + options.report_path;
    }
  }
  // A GIF without a frame opens in no viewer, and an empty frame folder
  // looks like a run: a run that kept no frame leaves neither (a GIF path
  // that is no plain file, such as /dev/stdout, stays).
  const bool wants_frames = !options.gif_path.empty() || !options.out_dir.empty();
  if (result.frames <= options.skip) {
    std::error_code ignored;
    if (!options.gif_path.empty() && std::filesystem::is_regular_file(options.gif_path, ignored))
      std::filesystem::remove(options.gif_path, ignored);
    if (!options.out_dir.empty()) RemoveMadeFolders(options.out_dir, made_folder);
    if (result.frames > 0 && wants_frames && output_error.empty())
      output_error = "--skip " + std::to_string(options.skip) + " left none of the " +
                     std::to_string(result.frames) + " frames shown";
  }
  if (!output_error.empty()) return Failure(output_error);
  if (watchdog.expired()) {
    char message[160];
    snprintf(message, sizeof message,
             "the program did not end within %g s of virtual time; stopped it "
             "with a run-time error after %llu frames",
             options.timeout_s, static_cast<unsigned long long>(result.frames));
    return Failure(message);
  }
  if (result.frames == 0) {
    fprintf(stderr,
            "spin3ds-record: the program ended (exit code %d) before its first frame; "
            "nothing recorded\n",
            result.exit_code);
    return kNoFrame;
  }
  return result.exit_code;
}
