// What a hostile file or path can try on the conversion every door uses:
// references that lead out of the model's folder, paths that would block
// an open, library errors that quote the file, a scratch folder that cannot
// be made, and signals in the middle. Each ends at once in one short,
// printable line naming the file and the cause, with nothing half-made.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "tests/convert/runs.h"
#include "tools/modelgen/shapes.h"

namespace fs = std::filesystem;

namespace convert_test {
namespace {

// Characters of a UTF-8 line, and whether every one is printable.
size_t Characters(const std::string& line) {
  size_t n = 0;
  for (unsigned char c : line) n += (c & 0xc0) != 0x80;
  return n;
}
bool Printable(const std::string& line) {
  for (unsigned char c : line)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// The converter's stderr is one line of at most about 200 characters
// (its own name before them), printable, holding said.
void ExpectOneLine(const ToolRun& run, const std::string& said) {
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  const std::string line = run.err.substr(0, run.err.size() - 1);
  EXPECT_LE(Characters(line), 220u) << line;
  EXPECT_TRUE(Printable(line)) << line;
  EXPECT_NE(line.find(said), std::string::npos) << line;
}

// Nothing in the folder but what the test put there.
std::vector<std::string> Made(const Folder& folder, const std::vector<std::string>& put) {
  std::vector<std::string> made;
  for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
    const std::string name = fs::relative(entry.path(), folder.path()).string();
    bool ours = false;
    for (const std::string& p : put)
      ours = ours || name == p || p.rfind(name + "/", 0) == 0 || name.rfind(p + "/", 0) == 0;
    if (!ours) made.push_back(name);
  }
  return made;
}

// A tetrahedron as a glTF file whose buffer is at uri, and that buffer.
std::string TetrahedronBuffer() {
  const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  std::string bytes;
  for (const auto& f : faces)
    for (int c : f) bytes.append(reinterpret_cast<const char*>(corners[c]), 12);
  return bytes;
}
std::string TetrahedronGltf(const std::string& uri) {
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
         R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
         R"("accessors":[{"bufferView":0,"componentType":5126,"count":12,"type":"VEC3",)"
         R"("min":[0,0,0],"max":[1,1,1]}],"bufferViews":[{"buffer":0,"byteLength":144}],)"
         R"("buffers":[{"byteLength":144,"uri":")" +
         uri + "\"}]}";
}

// A model in model/ may use what is beside it and below it, and nothing
// else: each reference out is refused naming it, even where the library
// would go on without it (an OBJ's material library), and nothing is
// written.
TEST(Hostile, ReferencesOutsideTheModelsFolderAreRefusedNamingThem) {
  const std::string buffer = TetrahedronBuffer();
  const std::string obj = models::Obj(models::Icosphere(1));
  const struct {
    const char* name;  // under model/
    std::string bytes;
    const char* said;  // empty: converted
  } cases[] = {
      {"inside.gltf", TetrahedronGltf("sub/box.bin"), ""},
      {"sibling.gltf", TetrahedronGltf("../outside/box.bin"),
       "model/sibling.gltf: it refers to ../outside/box.bin, outside its folder"},
      {"far.gltf", TetrahedronGltf("../../../../../../../../etc/passwd"),
       "it refers to ../../../../../../../../etc/passwd, outside its folder"},
      // Joined to the model's folder by the library itself, it names no
      // file there; either way the line names the reference.
      {"absolute.gltf", TetrahedronGltf("/etc/passwd"), "/etc/passwd"},
      {"uri.gltf", TetrahedronGltf("file:///etc/passwd"),
       "it refers to file:///etc/passwd, outside its folder"},
      {"link.gltf", TetrahedronGltf("link.bin"),
       "it refers to link.bin, which leads outside its folder"},
      {"fifo.gltf", TetrahedronGltf("fifo.bin"),
       "it refers to fifo.bin, which is not a regular file"},
      {"beside.obj", "mtllib beside.mtl\n" + obj, ""},
      {"up.obj", "mtllib ../../x.mtl\n" + obj, "it refers to ../../x.mtl, outside its folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    const std::vector<std::string> put = {"x.mtl", "outside/box.bin", "model"};
    folder.Put("x.mtl", "newmtl a\n");
    folder.Put("outside/box.bin", buffer);
    folder.Put("model/sub/box.bin", buffer);
    folder.Put("model/beside.mtl", "newmtl a\n");
    folder.Put(std::string("model/") + c.name, c.bytes);
    ASSERT_EQ(symlink("../outside/box.bin", folder.Path("model/link.bin").c_str()), 0);
    ASSERT_EQ(mkfifo(folder.Path("model/fifo.bin").c_str(), 0600), 0);
    // Named from the folder above, and by its bare name from its own.
    const ToolRun run = Convert(folder, std::string("model/") + c.name);
    const ToolRun bare = support::RunIn(
        folder.Path("model"), "'" SPIN3DS_BINARY_DIR "/frontends/convert/spin3ds-convert' " +
                                  std::string(c.name) + " ../OBJMODEL.3DS");
    if (*c.said == '\0') {
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(bare.exit_code, 2) << "no OBJMODEL.3DS to refuse to replace: " << bare.err;
      EXPECT_TRUE(folder.Has("OBJMODEL.3DS"));
      continue;
    }
    EXPECT_EQ(run.exit_code, 1) << run.out;
    ExpectOneLine(run, c.said);
    EXPECT_EQ(bare.exit_code, 1) << bare.out;
    std::string said = c.said;
    if (said.rfind("model/", 0) == 0) said.erase(0, 6);
    ExpectOneLine(bare, said);
    EXPECT_EQ(Made(folder, put), std::vector<std::string>());
  }
}

// A FIFO, a device or a socket would hold an open, or give no end; each is
// refused before anything opens it, by the converter and by the serving
// every door uses, and so is an output that is not a regular file.
TEST(Hostile, PathsThatAreNotRegularFilesAreRefusedAtOnce) {
  Folder folder;
  ASSERT_EQ(mkfifo(folder.Path("fifo.obj").c_str(), 0600), 0);
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string socket_path = folder.Path("socket.obj");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const std::string& path : {folder.Path("fifo.obj"), socket_path, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    const ToolRun run = Convert(folder, "'" + path + "'");
    EXPECT_EQ(run.exit_code, 1);
    ExpectOneLine(run, path + " is not a regular file");
    EXPECT_FALSE(convert::TakenAsIs(path));
    const convert::Served served = convert::ServeModel(path);
    EXPECT_FALSE(served.ok);
    EXPECT_EQ(served.line, path + " is not a regular file");
  }
  close(listening);

  folder.Put("ball.obj", models::Obj(models::Icosphere(1)));
  const ToolRun run = Convert(folder, "--force ball.obj fifo.obj");
  EXPECT_EQ(run.exit_code, 2);
  ExpectOneLine(run, "fifo.obj is not a regular file");
  struct stat st;
  ASSERT_EQ(stat(folder.Path("fifo.obj").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The import library's error may quote the file's bytes at length, control
// bytes and all; a path may be long and hold them too. The line stays one
// short printable line that still names the file.
TEST(Hostile, EveryLineIsOneShortPrintableLine) {
  std::string stl = models::Stl(models::Icosphere(3));
  const size_t vertex = stl.find("vertex", stl.size() / 2);
  stl.replace(vertex, 6, "vertex a\x01\x1b[31m\xff\xfe");
  const std::string long_name = std::string(180, 'n') + "\x1b[2J" + std::string(60, 'm') + ".obj";
  const struct {
    const char* name;
    std::string bytes;
    std::string arguments;
    const char* said;
  } cases[] = {
      {"quoted.stl", stl, "quoted.stl", "cannot read quoted.stl: "},
      {"", "", "'" + long_name + "'", "spin3ds-convert: nnnnn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    if (*c.name) folder.Put(c.name, c.bytes);
    const ToolRun run = Convert(folder, c.arguments);
    EXPECT_EQ(run.exit_code, 1) << run.out;
    ExpectOneLine(run, c.said);
  }
  // Through the serving the window and the recorder use.
  Folder folder;
  folder.Put("quoted.stl", stl);
  const convert::Served served = convert::ServeModel(folder.Path("quoted.stl"));
  EXPECT_FALSE(served.ok);
  EXPECT_LE(Characters(served.line), 200u) << served.line;
  EXPECT_TRUE(Printable(served.line)) << served.line;
  EXPECT_NE(served.line.find("quoted.stl"), std::string::npos) << served.line;
}

// Converting needs no scratch folder: the result is checked from memory, so
// a TMPDIR that is missing or is a file changes nothing; an output that
// cannot be written says the system's reason.
TEST(Hostile, TheLineSaysTheRealCause) {
  const std::string obj = models::Obj(models::Icosphere(1));
  for (const char* tmpdir : {"/nonexistent/tmp", "ball.obj", "/proc"}) {
    SCOPED_TRACE(tmpdir);
    Folder folder;
    folder.Put("ball.obj", obj);
    const ToolRun scratchless =
        support::RunIn(folder.path(), std::string("TMPDIR=") + tmpdir +
                                          " '" SPIN3DS_BINARY_DIR
                                          "/frontends/convert/spin3ds-convert' --force ball.obj");
    EXPECT_EQ(scratchless.exit_code, 0) << scratchless.err;
    EXPECT_EQ(folder.Read("OBJMODEL.3DS").compare(0, 2, "MM"), 0);
  }
  Folder folder;
  folder.Put("ball.obj", obj);
  const ToolRun run = Convert(folder, "ball.obj missing/OBJMODEL.3DS");
  EXPECT_EQ(run.exit_code, 1);
  ExpectOneLine(run, "cannot write missing/OBJMODEL.3DS: No such file or directory");
}

// SIGINT or SIGTERM at any moment of a conversion ends it with 130 or 143
// and leaves no part of the output beside it and nothing in its TMPDIR; a
// conversion that finished first leaves the whole model.
TEST(Hostile, StoppedConversionsLeaveNothingHalfMade) {
  Folder source;
  source.Put("big.obj", models::Obj(models::UvSphere(400, 300, 1)));
  int stopped = 0;
  for (int signal_number : {SIGINT, SIGTERM})
    for (const char* moment : {"at once", "once it has read the file"}) {
      SCOPED_TRACE(std::string(strsignal(signal_number)) + " " + moment);
      Folder folder;
      folder.Put("tmp/.keep", "");
      support::Child converter;
      converter.Start({"/bin/sh", "-c",
                       "exec '" SPIN3DS_BINARY_DIR "/frontends/convert/spin3ds-convert' '" +
                           source.Path("big.obj") + "' >out.txt"},
                      folder.path(), folder.Path("err.txt"), {"TMPDIR=" + folder.Path("tmp")});
      if (moment[0] == 'o')
        support::WaitUntil(
            [&] { return folder.Read("out.txt").rfind("read ", 0) == 0 || converter.Ended(); });
      kill(converter.pid(), signal_number);
      const int code = converter.Wait();
      ASSERT_NE(code, -1) << "still running";
      const std::vector<std::string> made = Made(folder, {"tmp/.keep", "out.txt", "err.txt"});
      if (code == 0) {
        EXPECT_EQ(made, std::vector<std::string>{"OBJMODEL.3DS"});
        EXPECT_EQ(folder.Read("OBJMODEL.3DS").compare(0, 2, "MM"), 0);
      } else {
        EXPECT_EQ(code, 128 + signal_number) << converter.Stderr();
        EXPECT_EQ(made, std::vector<std::string>()) << made.front();
        ++stopped;
      }
    }
  EXPECT_GE(stopped, 2);
}

// A 3DS file the program's loader would take in part is not taken as it is
// when it is cut short: the serving every door uses refuses it, saying what
// is missing.
TEST(Hostile, ACut3dsFileIsNotTakenAsItIs) {
  Folder folder;
  const std::vector<uint8_t> whole = models::ThreeDs(models::Scaled(models::Icosphere(2), 50));
  folder.Put("whole.3ds", whole);
  folder.Put("cut.3ds", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() * 3 / 10));
  EXPECT_TRUE(convert::TakenAsIs(folder.Path("whole.3ds")));
  EXPECT_FALSE(convert::TakenAsIs(folder.Path("cut.3ds")));
  const convert::Served served = convert::ServeModel(folder.Path("cut.3ds"));
  EXPECT_FALSE(served.ok);
  EXPECT_EQ(served.line, "cut.3ds looks damaged or cut short: its main chunk declares " +
                             std::to_string(whole.size()) + " bytes; it holds " +
                             std::to_string(whole.size() * 3 / 10));
}

}  // namespace
}  // namespace convert_test
