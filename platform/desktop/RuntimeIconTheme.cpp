#include "platform/desktop/RuntimeIconTheme.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace desktop {

namespace {

// A descriptor that closes itself.
class TFd {
public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  ~TFd() {
    if (FFd >= 0) {
      ::close(FFd);
    }
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  TFd(TFd&& other) noexcept : FFd(other.FFd) { other.FFd = -1; }
  TFd& operator=(TFd&& other) noexcept {
    std::swap(FFd, other.FFd);
    return *this;
  }
  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }

private:
  int FFd;
};

// The folder name inside parent (a descriptor, or AT_FDCWD with a full
// path), made with mode 0700 where it is missing, opened without following
// a link; invalid unless it is a folder of this user's that no one else may
// write into. A folder of this user's with a looser mode is tightened.
TFd OwnFolder(int parent, const char* name) {
  if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
    return TFd();
  }
  TFd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status = {};
  if (!folder.Valid() || ::fstat(folder.Get(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::geteuid()) {
    return TFd();
  }
  if ((status.st_mode & 077) != 0 && ::fchmod(folder.Get(), 0700) != 0) {
    return TFd();
  }
  return folder;
}

// The whole content of the file name in folder, read without following a
// link; nothing where there is no such plain file.
QByteArray Content(int folder, const char* name) {
  const TFd file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status = {};
  if (!file.Valid() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return {};
  }
  QByteArray content;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    content.append(chunk, static_cast<int>(got));
  }
  return content;
}

// Puts content into the file name in folder unless it holds it already:
// written under a name of the process's own, then renamed over name. A link
// at name is replaced, never followed.
bool Put(int folder, const char* name, const QByteArray& content) {
  if (Content(folder, name) == content) {
    return true;
  }
  const std::string temporary = "." + std::string(name) + "." + std::to_string(::getpid());
  ::unlinkat(folder, temporary.c_str(), 0);
  const TFd file(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.Valid()) {
    return false;
  }
  qsizetype written = 0;
  while (written < content.size()) {
    const ssize_t put =
        ::write(file.Get(), content.constData() + written, static_cast<size_t>(content.size() - written));
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      ::unlinkat(folder, temporary.c_str(), 0);
      return false;
    }
    written += put;
  }
  if (::renameat(folder, temporary.c_str(), folder, name) != 0) {
    ::unlinkat(folder, temporary.c_str(), 0);
    return false;
  }
  return true;
}

// The PNG of the pixels of one size.
QByteArray Png(const TIconPixels& pixels) {
  QImage image(pixels.Size, pixels.Size, QImage::Format_ARGB32);
  const auto* p = reinterpret_cast<const uchar*>(pixels.Data.constData());
  for (int y = 0; y < pixels.Size; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < pixels.Size; ++x, p += 4) {
      line[x] = qRgba(p[1], p[2], p[3], p[0]);
    }
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// The theme's description, for a host that reads the folder as a theme of
// its own rather than beside the installed hicolor theme.
QByteArray IndexTheme(const std::vector<TIconPixels>& pixels) {
  QByteArray folders;
  QByteArray sections;
  for (const TIconPixels& sized : pixels) {
    const int size = sized.Size;
    const QByteArray folder = QByteArray::number(size) + "x" + QByteArray::number(size) + "/apps";
    folders += (folders.isEmpty() ? "" : ",") + folder;
    sections += "\n[" + folder + "]\nSize=" + QByteArray::number(size) + "\nContext=Applications\nType=Fixed\n";
  }
  return "[Icon Theme]\nName=Hicolor\nComment=Fallback icon theme\nHidden=true\nDirectories=" + folders + "\n" +
         sections;
}

} // namespace

QString RuntimeThemeFolderOfIcon(const QString& name, const std::vector<TIconPixels>& pixels) {
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')) || pixels.empty()) {
    return QString();
  }
  for (const TIconPixels& sized : pixels) {
    if (sized.Size <= 0 || sized.Size > 1024 || sized.Data.size() != qsizetype{4} * sized.Size * sized.Size) {
      return QString();
    }
  }
  // Qt's runtime folder is the user's own, mode 0700 (it says so where it
  // is not, and makes one of its own where there is none).
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) {
    return QString();
  }
  QString themes = runtime + QLatin1Char('/') + name + QStringLiteral("-icons");
  const TFd root = OwnFolder(AT_FDCWD, QFile::encodeName(themes).constData());
  if (!root.Valid()) {
    return QString();
  }
  const TFd hicolor = OwnFolder(root.Get(), "hicolor");
  if (!hicolor.Valid() || !Put(hicolor.Get(), "index.theme", IndexTheme(pixels))) {
    return QString();
  }
  const QByteArray file = QFile::encodeName(name) + ".png";
  for (const TIconPixels& sized : pixels) {
    const std::string folder = std::to_string(sized.Size) + "x" + std::to_string(sized.Size);
    const TFd sizeFolder = OwnFolder(hicolor.Get(), folder.c_str());
    const TFd apps = sizeFolder.Valid() ? OwnFolder(sizeFolder.Get(), "apps") : TFd();
    if (!apps.Valid() || !Put(apps.Get(), file.constData(), Png(sized))) {
      return QString();
    }
  }
  return themes;
}

} // namespace desktop
