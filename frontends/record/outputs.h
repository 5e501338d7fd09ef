// What the recorder writes: PNG frames, a GIF and a JSON report, each
// written whole or not at all (under a temporary name in its own folder,
// renamed when complete), and all of it taken back, files and the folders
// the recorder made, when the recording fails or a signal ends it.
#pragma once
#include <stdint.h>

#include <string>

#include "host/gif_writer.h"

namespace record {

class Outputs {
 public:
  // Makes SIGINT and SIGTERM take back what was made and end the recorder
  // with 128 + the signal (130, 143); a file size limit makes writes fail.
  // Call first of all.
  static void CatchSignals();

  // Checks each output that is asked for ("" for none) and starts those it
  // can: the frame folder made and writable, the GIF begun, the report's
  // folder writable. False with a one-line error otherwise.
  bool Open(const std::string& frames_dir, const std::string& gif_path,
            const std::string& report_path, std::string* error);

  // A frame shown at shown_ns, numbered `number` from 1: to the frame folder
  // and to the GIF, whichever are open.
  bool AddFrame(uint64_t number, uint64_t shown_ns, const uint8_t* rgb, std::string* error);
  // Ends the GIF and gives it its name.
  bool FinishGif(std::string* error);
  // Writes the report; false with the system's reason.
  bool WriteReport(const std::string& json, std::string* error);
  // Takes back the frames, the GIF and the folders made (the report stays).
  void TakeBack();
  // What was written is the user's now: no signal takes it back.
  void Keep();

  bool has_report() const { return !report_path_.empty(); }

 private:
  std::string frames_dir_, gif_path_, report_path_;
  bool gif_in_place_ = false;  // a GIF path that is no plain file (/dev/stdout, say)
  image::GifWriter gif_;
  bool gif_open_ = false;
};

}  // namespace record
