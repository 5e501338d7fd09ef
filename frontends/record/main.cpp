// spin3ds-record: runs the program on the virtual PC in deterministic mode,
// without a window, and records what it showed: frames as PNG files or an
// animated GIF, and a JSON report of the run and of what it left behind.
#include <stdio.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "driver/program.h"
#include "frontends/record/keys_file.h"
#include "frontends/record/outputs.h"
#include "frontends/run/contract.h"
#include "frontends/run/controls.h"
#include "frontends/run/model.h"
#include "host/command_line.h"
#include "pc/platform.h"
#include "pc/virtual/machine.h"

namespace {

// Exit codes for anything that went wrong on the recorder's side, kept apart
// from the program's own (0, or a run-time error's 200 and up): the
// recorder's own failure, and a program that ended before its first frame,
// leaving nothing to record (a missing or bad model).
const int kMachineFailure = 2;
const int kNoFrame = 3;

// The recorder's own failure before it has made anything: one line.
int FailBeforeOutputs(const std::string& message) {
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
  report["contract"] = nlohmann::json::parse(run::ContractJson(result.contract));
  return report;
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
    "Outputs are written whole or not at all: on a failure of the recorder\n"
    "its frames, GIF and the folders it made are removed and a --report\n"
    "says what failed (\"error\"); SIGINT and SIGTERM remove them too and end\n"
    "the recorder with 130 and 143.\n"
    "\n"
    "Keys file: one event per line, \"<time-ms> <byte> [<byte>...]\", e.g.\n"
    "\"1500 01\" or \"2000.5 E0 48\": hexadecimal scancode bytes fed to the\n"
    "keyboard controller at that virtual time in milliseconds (fractions\n"
    "allowed), in order; times never go backwards; '#' starts a comment.";

// The command line; a return of 0 or more is the exit code of a recorder
// that ends here (help, or a bad option).
int Parse(int argc, char** argv, Options* options) {
  CLI::App app(kDescription, "spin3ds-record");
  app.add_option("--frames", options->frames,
                 "press and release Esc once the N-th frame has been shown "
                 "(and the program has taken over the keyboard)")
      ->type_name("N")
      ->capture_default_str();
  app.add_option("--skip", options->skip, "leave the first N shown frames out of --out and --gif")
      ->type_name("N")
      ->capture_default_str();
  app.add_option("--keys", options->keys_path, "timed scancode bytes to type")->type_name("FILE");
  app.add_option("--out", options->out_dir, "write every shown frame as DIR/frame-00001.png upward")
      ->type_name("DIR");
  app.add_option("--gif", options->gif_path, "write the shown frames as an animated GIF")
      ->type_name("FILE");
  app.add_option("--report", options->report_path, "write a JSON report of the run")
      ->type_name("FILE");
  app.add_option("--model", options->model, "serve FILE to the program as its OBJMODEL.3DS")
      ->type_name("FILE")
      ->check(CLI::ExistingFile);
  app.add_flag("--as-is", options->as_is,
               "serve the --model file unchanged, even when the program will refuse it");
  app.add_option("--port-cost-ns", options->port_cost_ns, "virtual time charged per port access")
      ->type_name("N")
      ->capture_default_str();
  app.add_option("--timeout", options->timeout_s,
                 "virtual seconds the program may run beyond its frames, or "
                 "after Esc, before it is stopped as hung")
      ->type_name("SECONDS")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  const int parsed = host::ParseCommandLine(app, argc, argv, kMachineFailure);
  if (parsed >= 0) return parsed;
  // Without a frame to press Esc after, the run would never end.
  if (options->frames == 0) return FailBeforeOutputs("--frames must be at least 1");
  return -1;
}

// The recorder's outputs and what goes into the report, from the start of
// the work to its end.
struct Recording {
  record::Outputs outputs;
  nlohmann::json model;  // the --model object of the report
};

// Ends the recorder on its own failure: one line, the outputs taken back,
// and a report that says what failed (with the run's, when there was one).
int Fail(Recording* recording, const std::string& message, nlohmann::json report = nullptr) {
  fprintf(stderr, "spin3ds-record: %s\n", message.c_str());
  recording->outputs.TakeBack();
  if (recording->outputs.has_report()) {
    if (report.is_null() && !recording->model.is_null()) report["model"] = recording->model;
    if (report.contains("exit_code")) report["program_exit_code"] = report["exit_code"];
    report["exit_code"] = kMachineFailure;
    report["error"] = message;
    std::string error;
    if (!recording->outputs.WriteReport(report.dump(2) + "\n", &error))
      fprintf(stderr, "spin3ds-record: %s\n", error.c_str());
  }
  return kMachineFailure;
}

// The --model file, judged and served through the run layer; false with
// the one line that says why not.
bool ServeModel(const Options& options, Recording* recording, vpc::Config* config,
                std::string* error) {
  if (options.model.empty()) return true;
  recording->model = {{"file", options.model}};
  const convert::Served served = run::Serve(options.model, options.as_is);
  if (!served.ok) {
    // Only a file that was the trouble gets the hint about files.
    *error = served.line;
    if (served.unreadable) *error += "; give --model a mesh file (OBJ, STL, PLY, glTF, 3DS)";
    return false;
  }
  if (served.converted) fprintf(stderr, "spin3ds-record: %s\n", served.line.c_str());
  recording->model = {{"file", options.model}, {"converted", served.converted}};
  if (served.converted) {
    recording->model["conversion"] = served.line;
    const auto& l = served.likeness;
    recording->model["likeness"] = {{"outline", {l.outline[0], l.outline[1], l.outline[2]}},
                                    {"front", l.front},
                                    {"original_front", served.original_front},
                                    {"capacity", served.capacity}};
  }
  run::Offer(served, config);
  return true;
}

// What the run left: its result, the first output that failed, and whether
// the patience ran out.
struct Ran {
  vpc::RunResult result;
  std::string output_error;
  bool timed_out = false;
};

// Runs the program, writing each kept frame as it is shown. A program that
// never ends would hang every script and CI run that records it, so the run
// has a deadline in virtual time: the time its frames should take plus the
// --timeout margin, or the margin after Esc once Esc has been asked for.
Ran RunProgram(const Options& options, const std::vector<record::TimedByte>& keys,
               const vpc::Config& config, Recording* recording) {
  Ran ran;
  const uint64_t margin_ns = static_cast<uint64_t>(options.timeout_s * 1e9);
  run::Patience patience;
  patience.after_esc_ns = margin_ns;
  patience.deadline_ns = options.frames * pc::FRAME_PERIOD_NS + margin_ns;
  patience.run_error_first = true;
  run::Controls controls(patience, [recording] {
    fflush(stdout);
    _exit(Fail(recording, "the program did not end, not even after a run-time error"));
  });
  vpc::Machine machine(config);
  for (const record::TimedByte& key : keys) machine.QueueKey(key.at_ns, key.byte);
  controls.Attach(&machine);
  uint64_t shown = 0;
  machine.OnFrame([&](uint64_t, const uint8_t* rgb) {
    ++shown;
    if (shown > options.skip && ran.output_error.empty())
      recording->outputs.AddFrame(shown, machine.Now(), rgb, &ran.output_error);
    // A failed output makes the rest of the run worthless: end it now,
    // through the program's own exit path, rather than run to the end.
    if (shown >= options.frames || !ran.output_error.empty()) {
      controls.Leave();
      controls.Tend(&machine, machine.Now());
    }
  });
  ran.result = machine.Run(ProgramMain);
  ran.timed_out = controls.Expired();
  return ran;
}

// The end of a run: the outputs finished and named, the report written,
// and the exit code.
int Finish(const Options& options, Ran ran, Recording* recording) {
  const vpc::RunResult& result = ran.result;
  fwrite(result.stdout_text.data(), 1, result.stdout_text.size(), stdout);
  fflush(stdout);
  const nlohmann::json report = Report(result, ran.timed_out, recording->model);
  std::string& error = ran.output_error;
  if (error.empty()) recording->outputs.FinishGif(&error);
  // A GIF without a frame opens in no viewer, and an empty frame folder
  // looks like a run: a run that kept no frame leaves neither.
  const bool wants_frames = !options.gif_path.empty() || !options.out_dir.empty();
  if (error.empty() && result.frames > 0 && result.frames <= options.skip && wants_frames)
    error = "--skip " + std::to_string(options.skip) + " left none of the " +
            std::to_string(result.frames) + " frames shown";
  if (!error.empty()) return Fail(recording, error, report);
  if (ran.timed_out) {
    char message[160];
    snprintf(message, sizeof message,
             "the program did not end within %g s of virtual time; stopped it "
             "with a run-time error after %llu frames",
             options.timeout_s, static_cast<unsigned long long>(result.frames));
    return Fail(recording, message, report);
  }
  if (result.frames == 0) {
    recording->outputs.TakeBack();
    nlohmann::json said = report;
    said["error"] = "the program ended before its first frame; nothing recorded";
    if (!recording->outputs.WriteReport(said.dump(2) + "\n", &error)) return Fail(recording, error);
    fprintf(stderr,
            "spin3ds-record: the program ended (exit code %d) before its first frame; "
            "nothing recorded\n",
            result.exit_code);
    return kNoFrame;
  }
  if (!recording->outputs.WriteReport(report.dump(2) + "\n", &error)) return Fail(recording, error);
  recording->outputs.Keep();
  return result.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  record::Outputs::CatchSignals();
  Options options;
  const int parsed = Parse(argc, argv, &options);
  if (parsed >= 0) return parsed;

  std::string error;
  std::vector<record::TimedByte> keys;
  if (!options.keys_path.empty() && !record::ReadKeysFile(options.keys_path, &keys, &error))
    return FailBeforeOutputs(error);
  Recording recording;
  if (!recording.outputs.Open(options.out_dir, options.gif_path, options.report_path, &error)) {
    recording.outputs.TakeBack();
    return FailBeforeOutputs(error);
  }

  vpc::Config config;
  config.clock = vpc::ClockMode::Deterministic;
  config.port_cost_ns = options.port_cost_ns;
  config.root_dir = "";  // the current folder, where OBJMODEL.3DS is
  // The patience's run-time error ends the program through its own chain.
  config.run_error = pc::Exit;
  if (!ServeModel(options, &recording, &config, &error)) return Fail(&recording, error);
  try {
    return Finish(options, RunProgram(options, keys, config, &recording), &recording);
  } catch (const std::exception& e) {
    return Fail(&recording, std::string("the virtual PC failed: ") + e.what());
  }
}
