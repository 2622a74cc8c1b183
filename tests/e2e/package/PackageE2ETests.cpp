// The Debian package as a distribution and a user meet it: what it holds
// and declares, what lintian, appstreamcli and desktop-file-validate say of
// it, where its files land, and the program it installs, started from its
// installed place on a desktop (the test runs in a display of its own) and
// ended by the user's Alt+F4.
//
// The package is installed with dpkg into a scratch root with a database of
// its own, so the machine's own packages are never touched; the libraries
// the program needs are the machine's, which the scratch root does not list
// (hence --force-depends).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto WaitLimit = 20s;

// Quotes text for the shell.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a command line to its end; its standard output, and its exit code.
std::string Shell(const std::string& commandLine, int* exitCode = nullptr) {
  std::string output;
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  const int status = pclose(pipe);
  if (exitCode != nullptr) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

// Polls condition until it holds or the limit has passed.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = WaitLimit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

constexpr const char* AppId = UHR_APP_ID;
constexpr int IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

fs::path PackageFile() {
  for (const auto& entry : fs::directory_iterator(UHR_PACKAGE_DIR)) {
    if (entry.path().extension() == ".deb") return entry.path();
  }
  return {};
}

std::string Field(const fs::path& deb, const std::string& name) {
  std::string value = Shell("dpkg-deb -f " + Quoted(deb.string()) + " " + name);
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  return value;
}

// A scratch root with an empty package database; removed with everything in it.
class TScratchRoot {
public:
  TScratchRoot() {
    char pattern[] = "/tmp/uhr-root.XXXXXX";
    FPath = mkdtemp(pattern);
    fs::create_directories(FPath / "var/lib/dpkg/info");
    fs::create_directories(FPath / "var/lib/dpkg/updates");
    std::ofstream(FPath / "var/lib/dpkg/status");
  }
  ~TScratchRoot() { fs::remove_all(FPath); }
  const fs::path& Path() const { return FPath; }
  // dpkg with this root; its exit code.
  int Dpkg(const std::string& arguments) const {
    int code = -1;
    Shell("dpkg --root=" + Quoted(FPath.string()) + " --force-not-root " + arguments + " >/dev/null 2>&1", &code);
    return code;
  }

private:
  fs::path FPath;
};

class PackageTest : public ::testing::Test {
protected:
  void SetUp() override {
    Deb = PackageFile();
    ASSERT_FALSE(Deb.empty()) << "no package in " << UHR_PACKAGE_DIR;
  }
  fs::path Deb;
};

// The package installed into a scratch root of its own.
class InstalledPackageTest : public PackageTest {
protected:
  void SetUp() override {
    PackageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Root.Dpkg("--force-depends -i " + Quoted(Deb.string())), 0);
  }
  fs::path Installed(const std::string& path) const { return Root.Path() / path; }
  TScratchRoot Root;
};

TEST_F(PackageTest, DeclaresItselfAndDependsOnTheLibrariesFontsAndIconThemeItNeeds) {
  EXPECT_EQ(Field(Deb, "Package"), "uhr");
  EXPECT_EQ(Field(Deb, "Version"), UHR_PACKAGE_VERSION);
  EXPECT_EQ(Field(Deb, "Architecture") + "\n", Shell("dpkg --print-architecture"));
  const std::string depends = Field(Deb, "Depends");
  // Found in the program by dpkg-shlibdeps, then what it draws with: the
  // stand-ins for Arial and MS Sans Serif, and the theme its icons join.
  for (const char* package :
       {"libqt6widgets6", "libc6", "fonts-liberation", "fonts-dejavu-core", "hicolor-icon-theme"}) {
    EXPECT_TRUE(Contains(", " + depends, ", " + std::string(package))) << package << " missing in " << depends;
  }
  EXPECT_EQ(Field(Deb, "Maintainer"), UHR_MAINTAINER);
}

// lintian as a distribution runs it, every tag shown. Nothing may come up but
// the notes listed here, each with the reason it stands.
TEST_F(PackageTest, LintianFindsNothingButTheNotesThatStand) {
  // Each note with its reason; lintian 2.122 (Debian 13) calls the spelling
  // check experimental and names the place of the word in the file.
  const std::string ressource =
      "German, spelt right, in the layout reader's message \"Ressource ... nicht gefunden\"; "
      "lintian knows English words only";
  const std::map<std::string, std::string> standingNotes = {
      {"I: uhr: spelling-error-in-binary Ressource Resource [usr/bin/uhr]", ressource},
      {"X: uhr: spelling-error-in-binary Ressource Resource [usr/bin/uhr:1]", ressource},
  };
  int exitCode = -1;
  const std::string report = Shell("lintian --pedantic --display-info --display-experimental --tag-display-limit 0 " +
                                       Quoted(Deb.string()) + " 2>/dev/null",
                                   &exitCode);
  EXPECT_EQ(exitCode, 0) << report;
  for (const std::string& line : Lines(report)) {
    EXPECT_TRUE(standingNotes.count(line)) << "lintian: " << line;
  }
}

TEST_F(InstalledPackageTest, DesktopEntryAndMetainfoAreValidAndNameEachOther) {
  const fs::path entry = Installed("usr/share/applications/" + std::string(AppId) + ".desktop");
  const fs::path metainfo = Installed("usr/share/metainfo/" + std::string(AppId) + ".metainfo.xml");
  ASSERT_TRUE(fs::is_regular_file(entry));
  ASSERT_TRUE(fs::is_regular_file(metainfo));

  int valid = -1;
  std::string complaints = Shell("desktop-file-validate " + Quoted(entry.string()) + " 2>&1", &valid);
  EXPECT_EQ(valid, 0) << complaints;
  EXPECT_EQ(complaints, "");
  // Pedantic hints count too: any line that names an issue, but for the one
  // note of AppStream before 1.0, which does not know the developer element
  // yet (1.0 deprecates the developer_name that came before it).
  const bool before1 = Shell("appstreamcli --version").find("version: 0.") != std::string::npos;
  complaints =
      Shell("appstreamcli validate --pedantic --no-net --no-color " + Quoted(metainfo.string()) + " 2>&1", &valid);
  EXPECT_EQ(valid, 0) << complaints;
  for (const std::string& line : Lines(complaints)) {
    if (before1 && (Contains(line, ": unknown-tag developer") || Contains(line, "Validation was successful: infos: 1")))
      continue;
    EXPECT_TRUE(Contains(line, "Validation was successful") && !Contains(line, ":")) << line;
  }

  // The entry starts the installed program and names the installed icon; the
  // window's class is what the program's windows carry, so that task bars
  // match them to the entry. It has keywords in English and German.
  const std::string text = ReadFile(entry);
  for (const char* line :
       {"\nExec=uhr\n", "\nIcon=uhr\n", "\nStartupWMClass=uhr\n", "\nKeywords=", "\nKeywords[de]="}) {
    EXPECT_TRUE(Contains(text, line)) << line;
  }
  // The metainfo has the entry's name as its id and launches that entry.
  const std::string xml = ReadFile(metainfo);
  EXPECT_TRUE(Contains(xml, "<id>" + std::string(AppId) + "</id>"));
  EXPECT_TRUE(Contains(xml, "<launchable type=\"desktop-id\">" + std::string(AppId) + ".desktop</launchable>"));
  EXPECT_TRUE(Contains(xml, "<release version=\"" UHR_PACKAGE_VERSION "\""));
}

// Width, height, bit depth and colour type of a PNG file; nullopt for no PNG.
struct TPngHeader {
  int Width, Height, BitDepth, ColourType;
};
std::optional<TPngHeader> PngHeader(const fs::path& path) {
  const std::string data = ReadFile(path);
  if (data.size() < 29 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || data.compare(12, 4, "IHDR") != 0) return {};
  auto u32 = [&](std::size_t at) {
    int value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(data[at + i]);
    return value;
  };
  return TPngHeader{u32(16), u32(20), static_cast<unsigned char>(data[24]), static_cast<unsigned char>(data[25])};
}

// ImageMagick's root mean square difference of two pictures (0 to 1).
double Difference(const fs::path& a, const fs::path& b) {
  const std::string report =
      Shell("compare -metric RMSE " + Quoted(a.string()) + " " + Quoted(b.string()) + " null: 2>&1");
  const std::size_t open = report.find('(');
  return open == std::string::npos ? 1.0 : std::atof(report.c_str() + open + 1);
}

TEST_F(InstalledPackageTest, EveryIconSizeLandsWhereDesktopsLookAndShowsTheSameFace) {
  const fs::path hicolor = Installed("usr/share/icons/hicolor");
  const fs::path largest = hicolor / "256x256/apps/uhr.png";
  for (int size : IconSizes) {
    SCOPED_TRACE(size);
    const std::string side = std::to_string(size);
    const fs::path icon = hicolor / (side + "x" + side) / "apps/uhr.png";
    const std::optional<TPngHeader> header = PngHeader(icon);
    ASSERT_TRUE(header) << icon << " is no PNG";
    // 8 bits a channel with alpha: 32 bits a pixel.
    EXPECT_EQ(header->Width, size);
    EXPECT_EQ(header->Height, size);
    EXPECT_EQ(header->BitDepth, 8);
    EXPECT_EQ(header->ColourType, 6);
    // Each is the largest one's face at its size: a blank, shifted or
    // mirrored picture differs by 0.09 and more, a good one by about 0.01.
    const fs::path scaled = Root.Path() / ("scaled-" + side + ".png");
    Shell("convert " + Quoted(largest.string()) + " -filter box -resize " + side + "x" + side + " " +
          Quoted(scaled.string()));
    EXPECT_LT(Difference(icon, scaled), 0.03);
  }
  const fs::path scalable = hicolor / "scalable/apps/uhr.svg";
  EXPECT_EQ(Shell("file -b --mime-type " + Quoted(scalable.string())), "image/svg+xml\n");
  // The drawing as any SVG reader renders it gives the same face.
  const fs::path rendered = Root.Path() / "rendered.png";
  Shell("rsvg-convert -w 256 -h 256 -o " + Quoted(rendered.string()) + " " + Quoted(scalable.string()));
  EXPECT_LT(Difference(largest, rendered), 0.03);
}

TEST_F(InstalledPackageTest, SoftwareCentresCatalogueListsUhrWithItsIcons) {
  const fs::path result = Root.Path() / "catalogue";
  int exitCode = -1;
  const std::string report =
      Shell("appstreamcli compose --no-net --no-color --origin=uhr --result-root=" + Quoted(result.string()) + " " +
                Quoted(Root.Path().string()) + " 2>&1",
            &exitCode);
  ASSERT_EQ(exitCode, 0) << report;
  const fs::path catalogue = result / "usr/share/swcatalog/xml/uhr.xml.gz";
  ASSERT_TRUE(fs::is_regular_file(catalogue)) << report;
  const std::string xml = Shell("zcat " + Quoted(catalogue.string()));
  EXPECT_TRUE(Contains(xml, "<id>" + std::string(AppId) + "</id>")) << xml;
  EXPECT_TRUE(Contains(xml, "<icon type=\"stock\">uhr</icon>")) << xml;
  // Software centres show the cached icons, made from the installed ones.
  for (const char* size : {"64x64", "128x128"}) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(fs::is_regular_file(result / "usr/share/swcatalog/icons/uhr" / size / (std::string(AppId) + ".png")));
  }
}

TEST_F(InstalledPackageTest, ManualPagesInEnglishAndGermanTellTheWholeProgram) {
  // Each page names the window's buttons, the tray menu's items and the
  // environment the program reads.
  const std::vector<std::string> named = {
      "Start",  "Stopp",   "Reset", "Ausblenden",      "In Ecke setzen", "Anzeigen",       "Beenden",
      "LC_ALL", "LC_TIME", "LANG",  "QT_QPA_PLATFORM", "DISPLAY",        "WAYLAND_DISPLAY"};
  const std::map<std::string, std::vector<std::string>> pages = {
      {"usr/share/man/man1/uhr.1.gz", {"NAME", "ENVIRONMENT", "takes no command line"}},
      {"usr/share/man/de/man1/uhr.1.gz", {"BEZEICHNUNG", "UMGEBUNG", "keine Befehlszeile"}},
  };
  for (const auto& [path, ownWords] : pages) {
    SCOPED_TRACE(path);
    const fs::path page = Installed(path);
    ASSERT_TRUE(fs::is_regular_file(page));
    int exitCode = -1;
    const std::string warnings = Shell(
        "LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z " + Quoted(page.string()) + " 2>&1 >/dev/null",
        &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(warnings, "");
    const std::string text =
        Shell("LC_ALL=C.UTF-8 MANWIDTH=200 man -l " + Quoted(page.string()) + " 2>/dev/null | col -b");
    for (const std::vector<std::string>* words : {&named, &ownWords}) {
      for (const std::string& word : *words) EXPECT_TRUE(Contains(text, word)) << word << " not in\n" << text;
    }
  }
}

// What readelf shows of a program's hardening.
struct THardening {
  bool Pie, BindNow, Relro, StackProtector, Fortified, Stripped;
};
THardening HardeningOf(const fs::path& program) {
  const std::string q = Quoted(program.string());
  const std::string header = Shell("readelf -hW " + q);
  const std::string dynamic = Shell("readelf -dW " + q);
  const std::string segments = Shell("readelf -lW " + q);
  const std::string symbols = Shell("readelf --dyn-syms -W " + q);
  const std::string sections = Shell("readelf -SW " + q);
  bool fortified = false;
  for (const std::string& line : Lines(symbols)) {
    if (Contains(line, "_chk") && !Contains(line, "__stack_chk_fail")) fortified = true;
  }
  return THardening{
      Contains(header, "DYN (") && Contains(dynamic, "PIE"),
      Contains(dynamic, "BIND_NOW") || Contains(dynamic, "Flags: NOW"),
      Contains(segments, "GNU_RELRO"),
      Contains(symbols, "__stack_chk_fail"),
      fortified,
      !Contains(sections, " .symtab ") && !Contains(sections, " .comment ") && !Contains(sections, " .debug_")};
}

TEST_F(InstalledPackageTest, PackagedAndBuiltProgramsAreHardened) {
  struct TCase {
    fs::path Program;
    bool Fortified, Stripped;
  };
  const TCase cases[] = {
      {Installed("usr/bin/uhr"), true, true},
      // make run's program: optimised and fortified unless built for the sanitizers.
      {UHR_BUILD_PROGRAM, UHR_BUILD_FORTIFIED != 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Program);
    ASSERT_TRUE(fs::is_regular_file(c.Program));
    const THardening seen = HardeningOf(c.Program);
    EXPECT_TRUE(seen.Pie);
    EXPECT_TRUE(seen.BindNow);
    EXPECT_TRUE(seen.Relro);
    EXPECT_TRUE(seen.StackProtector);
    if (c.Fortified) {
      EXPECT_TRUE(seen.Fortified);
    }
    if (c.Stripped) {
      EXPECT_TRUE(seen.Stripped);
    }
  }
}

TEST_F(InstalledPackageTest, InstallsItsFilesWhereDebianPutsThemAndRemovesThemAgain) {
  const std::vector<std::string> files = {
      "usr/bin/uhr",
      "usr/share/applications/" + std::string(AppId) + ".desktop",
      "usr/share/metainfo/" + std::string(AppId) + ".metainfo.xml",
      "usr/share/icons/hicolor/scalable/apps/uhr.svg",
      "usr/share/icons/hicolor/32x32/apps/uhr.png",
      "usr/share/man/man1/uhr.1.gz",
      "usr/share/man/de/man1/uhr.1.gz",
      "usr/share/doc/uhr/copyright",
      "usr/share/doc/uhr/changelog.gz",
  };
  for (const std::string& file : files) EXPECT_TRUE(fs::is_regular_file(Installed(file))) << file;
  EXPECT_NE(fs::status(Installed("usr/bin/uhr")).permissions() & fs::perms::others_exec, fs::perms::none);
  // The copyright file is machine-readable and names the project's licence.
  const std::string copyright = ReadFile(Installed("usr/share/doc/uhr/copyright"));
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
  EXPECT_TRUE(Contains(copyright, "\nCopyright: 2026 The Uhr developers\nLicense: Expat\n"));

  ASSERT_EQ(Root.Dpkg("-r uhr"), 0);
  for (const std::string& file : files) EXPECT_FALSE(fs::exists(Installed(file))) << file;
}

// The 32-bit pixels (alpha, red, green, blue) of a picture file, row by row.
std::vector<std::uint32_t> ArgbPixels(const fs::path& picture) {
  const std::string rgba = Shell("convert " + Quoted(picture.string()) + " -depth 8 RGBA:-");
  std::vector<std::uint32_t> pixels;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(rgba[i + k])); };
    pixels.push_back(at(3) << 24 | at(0) << 16 | at(1) << 8 | at(2));
  }
  return pixels;
}

// The window's icon as the window manager reads it: width, height, pixels.
std::vector<std::uint32_t> WindowIcon(const std::string& window) {
  const std::string property = Shell("xprop -id " + window + " -notype 32c _NET_WM_ICON 2>/dev/null");
  std::vector<std::uint32_t> values;
  const std::size_t equals = property.find('=');
  if (equals == std::string::npos) return values;
  std::istringstream in(property.substr(equals + 1));
  for (std::string number; std::getline(in, number, ',');)
    values.push_back(static_cast<std::uint32_t>(std::stoul(number)));
  return values;
}

// Whether two ARGB pixels look the same when drawn: their channels
// premultiplied by alpha differ by at most one step of rounding.
bool SameWhenDrawn(std::uint32_t a, std::uint32_t b) {
  const int alphaA = static_cast<int>(a >> 24), alphaB = static_cast<int>(b >> 24);
  if (std::abs(alphaA - alphaB) > 1) return false;
  for (int shift : {16, 8, 0}) {
    const double channelA = static_cast<int>(a >> shift & 0xff) * alphaA / 255.0;
    const double channelB = static_cast<int>(b >> shift & 0xff) * alphaB / 255.0;
    if (std::abs(channelA - channelB) > 1.0) return false;
  }
  return true;
}

TEST_F(InstalledPackageTest, InstalledProgramShowsItsWindowWithTheInstalledIconAndEndsWithAltF4) {
  const std::string program = Installed("usr/bin/uhr").string();

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::optional<int> exitCode;
  auto reap = [&](bool wait) {
    int status = 0;
    if (!exitCode && waitpid(pid, &status, wait ? 0 : WNOHANG) == pid)
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitCode.has_value();
  };

  std::string window;
  const bool shown = WaitFor([&] {
    if (reap(false)) return true;
    window = Shell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name '^Uhr$' 2>/dev/null");
    return !window.empty();
  });
  EXPECT_TRUE(shown && !exitCode) << "the installed program showed no window";
  if (!window.empty()) {
    window = window.substr(0, window.find('\n'));
    // The window carries every size of the icon, the installed 32-pixel one
    // among them pixel for pixel. Qt keeps it premultiplied by alpha on the
    // way, so the colour of a translucent pixel is compared as it is drawn:
    // premultiplied, to within rounding. (No ASSERT here: the program must
    // still be ended below.)
    const std::vector<std::uint32_t> expected = ArgbPixels(Installed("usr/share/icons/hicolor/32x32/apps/uhr.png"));
    const std::vector<std::uint32_t> icon = WindowIcon(window);
    EXPECT_EQ(expected.size(), 32u * 32u);
    // _NET_WM_ICON: width, height and the pixels, one image after another.
    std::vector<std::uint32_t> sizes;
    std::size_t at32 = icon.size();
    for (std::size_t i = 0; i + 2 <= icon.size() && icon[i] > 0 && icon[i] == icon[i + 1];
         i += 2 + std::size_t{icon[i]} * icon[i + 1]) {
      sizes.push_back(icon[i]);
      if (icon[i] == 32) at32 = i + 2;
    }
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{16, 22, 24, 32, 48, 64}));
    if (at32 + expected.size() <= icon.size()) {
      int differing = 0;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!SameWhenDrawn(icon[at32 + i], expected[i])) ++differing;
      }
      EXPECT_EQ(differing, 0) << "pixels of the window's icon differ from the installed icon";
    }
    Shell("xdotool windowactivate --sync " + window + " >/dev/null 2>&1");
    Shell("xdotool key --clearmodifiers alt+F4");
    EXPECT_TRUE(WaitFor([&] { return reap(false); })) << "Alt+F4 did not end the program";
  }
  if (!exitCode) {
    kill(pid, SIGKILL);
    reap(true);
  } else {
    EXPECT_EQ(*exitCode, 0);
  }
}

} // namespace
