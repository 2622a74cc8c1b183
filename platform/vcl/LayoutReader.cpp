/*
 * Turns layout text into live components in a single pass. TLayoutParser is a recursive descent
 * parser that looks one token ahead: it creates each component through the class registry and
 * hands it its properties as they are read, with no syntax tree in between. What has to wait is
 * gathered in the TLayoutReader, namely references by name in FFixups and created components in
 * FLoaded. TLayoutReader::Read therefore has a fixed order: parse everything, resolve the
 * references, then call Loaded. Errors in the text leave as EReadError with a line number.
 */
#include "platform/vcl/LayoutReader.h"

#include "platform/vcl/Bevel.h"
#include "platform/vcl/Button.h"
#include "platform/vcl/LMDFill.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/Menu.h"
#include "platform/vcl/Timer.h"

#include <QFile>
#include <QString>

#include <cctype>
#include <cstdint>
#include <limits>
#include <map>

namespace vcl {

// ---- Errors and values ----

EReadError::EReadError(int line, const std::string& what)
    : rtl::Exception("Zeile " + std::to_string(line) + ": " + what), FLine(line) {}

void TLayoutValue::Expected(const char* what) const { throw EReadError(FLine, std::string(what) + " erwartet"); }

const std::string& TLayoutValue::AsString() const {
  if (FKind != vkString) Expected("Zeichenkette");
  return FText;
}

std::int32_t TLayoutValue::AsInteger() const {
  if (FKind != vkInteger) Expected("Ganzzahl");
  return FInteger;
}

std::int32_t TLayoutValue::AsInteger(std::int32_t minimum, std::int32_t maximum, const std::string& property) const {
  const std::int32_t value = AsInteger();
  // Both bounds are allowed values: with 1 .. 100, 1 and 100 pass and 0 is refused. AsInteger has
  // already refused a value of another kind.
  if (value < minimum || value > maximum) Invalid(property);
  return value;
}

const std::string& TLayoutValue::AsIdentifier() const {
  if (FKind != vkIdentifier) Expected("Bezeichner");
  return FText;
}

bool TLayoutValue::AsBoolean() const {
  if (FKind == vkIdentifier) {
    if (SameText(FText, "True")) return true;
    if (SameText(FText, "False")) return false;
  }
  // Reached by a value of another kind and also by an identifier that is neither word. Expected
  // does not return, so no result is needed here.
  Expected("True oder False");
}

const std::vector<std::string>& TLayoutValue::AsSet() const {
  if (FKind != vkSet) Expected("Menge");
  return FItems;
}

const std::vector<std::uint8_t>& TLayoutValue::AsData() const {
  if (FKind != vkData) Expected("Binärdaten");
  return FData;
}

void TLayoutValue::Invalid(const std::string& property) const {
  throw EReadError(FLine, "ungültiger Wert für " + property);
}

// ---- The class registry ----

namespace {

using TRegistry = std::map<std::string, TComponentFactory>;

std::string Lower(const std::string& text) {
  std::string lower = text;
  // The cast matters: std::tolower is undefined for a negative char, which a byte of a UTF-8
  // sequence can be.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

TRegistry& Registry() {
  // The library's own classes are in from the first use on; a static
  // initialiser in a static library would be dropped by the linker.
  static TRegistry registry = [] {
    TRegistry classes;
    // Keys are stored in lower case, so every lookup has to go through Lower as well, or it
    // misses.
    auto add = [&classes](const char* name, TComponentFactory factory) { classes[Lower(name)] = std::move(factory); };
    add("TBevel", [](TComponent* owner) -> TComponent* { return new TBevel(owner); });
    add("TButton", [](TComponent* owner) -> TComponent* { return new TButton(owner); });
    add("TLabel", [](TComponent* owner) -> TComponent* { return new TLabel(owner); });
    add("TLMDFill", [](TComponent* owner) -> TComponent* { return new TLMDFill(owner); });
    add("TMenuItem", [](TComponent* owner) -> TComponent* { return new TMenuItem(owner); });
    add("TPopupMenu", [](TComponent* owner) -> TComponent* { return new TPopupMenu(owner); });
    add("TTimer", [](TComponent* owner) -> TComponent* { return new TTimer(owner); });
    return classes;
  }();
  return registry;
}

} // namespace

void RegisterComponentClass(const std::string& className, TComponentFactory factory) {
  // Registry() puts the library's classes in before it returns, so a program's class registered
  // under a library name replaces the library's one and is not overwritten later.
  Registry()[Lower(className)] = std::move(factory);
}

bool IsComponentClassRegistered(const std::string& className) { return Registry().count(Lower(className)) != 0; }

// ---- The parser ----

class TLayoutParser {
public:
  // Reads the first token at once. From here on FToken is the next token not yet used, and each
  // reading method leaves it just behind what it has read.
  TLayoutParser(TLayoutReader& reader, const std::string& text) : FReader(reader), FText(text) { Next(); }

  void ReadRoot() {
    ReadObject(FReader.FRoot, nullptr);
    // Text after the root's "end" is refused; blanks and comments there have already been skipped.
    if (FToken.Kind != tkEnd) throw EReadError(FToken.Line, "Ende der Beschreibung erwartet");
  }

private:
  enum TTokenKind { tkEnd, tkIdentifier, tkInteger, tkString, tkData, tkSymbol };
  struct TToken {
    TTokenKind Kind = tkEnd;
    // The line the token starts on. Binary data may end further down, while FLine moves on with
    // it.
    int Line = 1;
    std::string Text;  // identifier, string text, or the symbol character
    std::int32_t Integer = 0;
    std::vector<std::uint8_t> Data;
  };

  // ---- Tokens ----

  [[noreturn]] void Fail(int line, const std::string& what) { throw EReadError(line, what); }

  char Peek(std::size_t ahead = 0) const {
    // Past the end this gives a zero character, so callers can look ahead without a bounds check
    // of their own.
    return FPos + ahead < FText.size() ? FText[FPos + ahead] : '\0';
  }

  // Keeps FLine in step with FPos. A comment is skipped up to its line break but not over it, so
  // that the next round counts the line.
  void SkipBlanks() {
    while (FPos < FText.size()) {
      char c = FText[FPos];
      if (c == '\n') {
        ++FLine;
        ++FPos;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++FPos;
      } else if (c == '/' && Peek(1) == '/') {
        while (FPos < FText.size() && FText[FPos] != '\n') ++FPos;
      } else {
        break;
      }
    }
  }

  static bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
  static bool IsIdentPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  static void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      // Two bytes hold 11 bits: for code 0xE4, 0xE4 >> 6 is 3 and gives 0xC3, the low six bits are
      // 0x24 and give 0xA4.
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Digits of the given base at the current position, as a value within
  // [0, limit]; refuses a longer number.
  std::uint64_t ReadDigits(int base, std::uint64_t limit) {
    std::uint64_t value = 0;
    bool any = false;
    while (FPos < FText.size()) {
      char c = FText[FPos];
      int digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
        digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
      else
        break;
      value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
      // Checked after every digit, which also rules out overflow: the largest limit passed is 32
      // bits wide, so value times 16 plus a digit fits easily into 64 bits.
      if (value > limit) Fail(FLine, "Zahl außerhalb des Bereichs");
      any = true;
      ++FPos;
    }
    // Catches a "$" or "#" with no digit behind it.
    if (!any) Fail(FLine, "Ziffer erwartet");
    return value;
  }

  void Next() {
    SkipBlanks();
    // A fresh token is of kind tkEnd, so at the end of the text the return below leaves the end
    // token, and further calls give it again.
    FToken = TToken{};
    FToken.Line = FLine;
    if (FPos >= FText.size()) return;
    char c = FText[FPos];
    if (IsIdentStart(c)) {
      std::size_t start = FPos;
      while (FPos < FText.size() && IsIdentPart(FText[FPos])) ++FPos;
      FToken.Kind = tkIdentifier;
      FToken.Text = FText.substr(start, FPos - start);
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '$' ||
               (c == '-' && (std::isdigit(static_cast<unsigned char>(Peek(1))) || Peek(1) == '$'))) {
      bool negative = c == '-';
      if (negative) ++FPos;
      // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
      std::uint64_t limit = negative ? std::uint64_t{1} << 31 : std::numeric_limits<std::int32_t>::max();
      std::uint64_t magnitude;
      if (Peek() == '$') {
        ++FPos;
        // A hexadecimal number is a bit pattern of 32 bits (a colour).
        magnitude = ReadDigits(16, negative ? limit : std::numeric_limits<std::uint32_t>::max());
      } else {
        magnitude = ReadDigits(10, limit);
      }
      // Without this, "12ab" would fall apart into the number 12 and the identifier ab.
      if (IsIdentPart(Peek())) Fail(FLine, "Zahl erwartet");
      FToken.Kind = tkInteger;
      std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
      // Going through the unsigned type keeps the low 32 bits: $FFFFFFFF is 4294967295 and becomes
      // -1, while $FF stays 255.
      FToken.Integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    } else if (c == '\'' || c == '#') {
      ReadString();
    } else if (c == '{') {
      ReadData();
    } else {
      // Any other character becomes a symbol of its own, and the parser refuses it where the
      // grammar has no use for it.
      ++FPos;
      FToken.Kind = tkSymbol;
      FToken.Text = std::string(1, c);
    }
  }

  // Quoted pieces and #N characters, written next to each other.
  void ReadString() {
    FToken.Kind = tkString;
    // 'It''s'#33 gives It's!: the doubled quote adds one quote, the single one ends the piece, and
    // #33 adds the exclamation mark. A blank between pieces ends the string, since blanks are not
    // skipped here.
    for (;;) {
      char c = Peek();
      if (c == '\'') {
        ++FPos;
        for (;;) {
          // A quoted piece may not run over the line end. That also keeps FLine right, as this
          // loop never passes a line break.
          if (FPos >= FText.size() || FText[FPos] == '\n') Fail(FToken.Line, "Zeichenkette nicht abgeschlossen");
          char d = FText[FPos++];
          if (d == '\'') {
            if (Peek() == '\'') {
              FToken.Text += '\'';
              ++FPos;
            } else {
              break;
            }
          } else {
            FToken.Text += d;
          }
        }
      } else if (c == '#') {
        ++FPos;
        // The comma expression steps over "$" before the digits are read, so #$41 and #65 both
        // give A. The limit is the highest Unicode code point.
        std::uint64_t code = Peek() == '$' ? (++FPos, ReadDigits(16, 0x10FFFF)) : ReadDigits(10, 0x10FFFF);
        AppendUtf8(FToken.Text, static_cast<std::uint32_t>(code));
      } else {
        break;
      }
    }
  }

  void ReadData() {
    FToken.Kind = tkData;
    ++FPos;
    // The first digit of a pair waits here, -1 meaning none. Since blanks and line breaks are
    // skipped, they may even split a pair: 8 then 9 gives 8 * 16 + 9 = 137.
    int high = -1;
    for (;;) {
      if (FPos >= FText.size()) Fail(FToken.Line, "'}' erwartet");
      char c = FText[FPos++];
      if (c == '}') break;
      if (c == '\n') {
        // SkipBlanks does not see the breaks inside the braces, so they are counted here, or later
        // errors would name too low a line. A "//" comment is not skipped in here but refused as
        // no hexadecimal digit.
        ++FLine;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r') continue;
      if (!std::isxdigit(static_cast<unsigned char>(c))) Fail(FLine, "Hexadezimalziffer erwartet");
      int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                               : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
      if (high < 0) {
        high = digit;
      } else {
        FToken.Data.push_back(static_cast<std::uint8_t>(high * 16 + digit));
        high = -1;
      }
    }
    // A digit still waiting at the closing brace means half a byte.
    if (high >= 0) Fail(FLine, "gerade Anzahl Hexadezimalziffern erwartet");
  }

  bool IsSymbol(char symbol) const { return FToken.Kind == tkSymbol && FToken.Text[0] == symbol; }
  // Keywords are ordinary identifiers to the tokeniser. They count only where a block looks for
  // them, so "end" may still stand as a value.
  bool IsKeyword(const char* keyword) const { return FToken.Kind == tkIdentifier && SameText(FToken.Text, keyword); }

  void ExpectSymbol(char symbol) {
    if (!IsSymbol(symbol)) Fail(FToken.Line, std::string("'") + symbol + "' erwartet");
    Next();
  }

  std::string ExpectIdentifier() {
    if (FToken.Kind != tkIdentifier) Fail(FToken.Line, "Bezeichner erwartet");
    // Copied first, because Next replaces FToken.
    std::string text = FToken.Text;
    Next();
    return text;
  }

  // ---- Blocks ----

  // Reads one block. For the root, instance is the root; for a nested
  // block it is nullptr and the block's class is created with the root as
  // owner and placed in parent.
  void ReadObject(TComponent* instance, TComponent* parent) {
    if (!IsKeyword("object")) Fail(FToken.Line, "'object' erwartet");
    Next();
    // Line numbers are noted before the tokens are consumed, so that a later error points at the
    // name or the class and not at what follows.
    int line = FToken.Line;
    std::string name = ExpectIdentifier();
    ExpectSymbol(':');
    int classLine = FToken.Line;
    std::string className = ExpectIdentifier();

    TComponent* component = instance;
    if (component == nullptr) {
      auto factory = Registry().find(Lower(className));
      if (factory == Registry().end()) Fail(classLine, "Klasse " + className + " ist nicht registriert");
      component = factory->second(FReader.FRoot);
      component->SetLoading(true);
      // Entered before its nested blocks are read, so an enclosing component stands ahead of its
      // children in the list.
      FReader.FLoaded.push_back(component);
      try {
        component->SetName(name);
        component->SetParentComponent(parent);
      } catch (const EReadError&) {
        // EReadError is itself an rtl::Exception. Without this clause the next one would catch it
        // and put a second "Zeile" in front of its message.
        throw;
      } catch (const rtl::Exception& error) {
        // Errors from naming or placing carry no line of their own; they get the line of the
        // component's name.
        Fail(line, error.Message());
      }
    } else {
      if (!SameText(className, component->ClassName())) Fail(classLine, component->ClassName() + " erwartet");
      component->SetLoading(true);
      // A second form of the same class beside the first takes the name
      // with a number: frmMain_1, frmMain_2, ...
      if (TComponent* owner = component->Owner()) {
        std::string unique = name;
        // Finding the component itself under the name does not count as taken. With frmMain and
        // frmMain_1 held by others, the loop tries both, then stops at frmMain_2.
        for (int n = 1; owner->FindComponent(unique) != nullptr && owner->FindComponent(unique) != component; ++n)
          unique = name + "_" + std::to_string(n);
        name = unique;
      }
      try {
        component->SetName(name);
      } catch (const rtl::Exception& error) {
        Fail(line, error.Message());
      }
    }

    for (;;) {
      if (FToken.Kind == tkEnd) Fail(FToken.Line, "'end' erwartet");
      if (IsKeyword("end")) {
        Next();
        return;
      }
      if (IsKeyword("object")) {
        // The nested call consumes the child's "end", so this loop goes on with the enclosing
        // component. Property lines may therefore also follow a nested block.
        ReadObject(nullptr, component);
        continue;
      }
      ReadPropertyLine(component);
    }
  }

  void ReadPropertyLine(TComponent* component) {
    int line = FToken.Line;
    std::string path = ExpectIdentifier();
    while (IsSymbol('.')) {
      Next();
      path += '.';
      path += ExpectIdentifier();
    }
    ExpectSymbol('=');
    // The value has to begin on the line of its property. Otherwise an empty "Left =" would
    // swallow the name on the next line as its value.
    if (FToken.Kind == tkEnd || FToken.Line != line) Fail(line, "Wert erwartet");
    TLayoutValue value = ReadValue(line);
    // One property to a line: "Left = 1 Top = 2" is refused at Top.
    if (FToken.Kind != tkEnd && FToken.Line == line) Fail(line, "Zeilenende erwartet");
    // The component gets the whole dotted path and applies the value at once, so properties take
    // effect in the order of the layout. False means that it does not know the path.
    if (!component->ReadProperty(path, value, FReader)) Fail(line, "Eigenschaft " + path + " ist unbekannt");
  }

  TLayoutValue ReadValue(int line) {
    switch (FToken.Kind) {
    case tkString: {
      TLayoutValue value(TLayoutValue::vkString, line);
      value.FText = FToken.Text;
      Next();
      // 'a' + 'b', the next piece possibly on the following line.
      while (IsSymbol('+')) {
        Next();
        if (FToken.Kind != tkString) Fail(FToken.Line, "Zeichenkette erwartet");
        value.FText += FToken.Text;
        line = FToken.Line;
        Next();
      }
      return value;
    }
    case tkInteger: {
      TLayoutValue value(TLayoutValue::vkInteger, line);
      value.FInteger = FToken.Integer;
      Next();
      return value;
    }
    case tkIdentifier: {
      TLayoutValue value(TLayoutValue::vkIdentifier, line);
      value.FText = FToken.Text;
      Next();
      return value;
    }
    case tkData: {
      TLayoutValue value(TLayoutValue::vkData, line);
      // Moving the bytes out is fine, as Next replaces the token right afterwards.
      value.FData = std::move(FToken.Data);
      Next();
      return value;
    }
    case tkSymbol:
      if (IsSymbol('[')) {
        TLayoutValue value(TLayoutValue::vkSet, line);
        Next();
        // An empty set has to be recognised first, because after "[" or "," an identifier is
        // required; "[fsBold,]" is refused. The names are kept unchecked and in order, and the
        // property decides what they mean.
        if (!IsSymbol(']')) {
          value.FItems.push_back(ExpectIdentifier());
          while (IsSymbol(',')) {
            Next();
            value.FItems.push_back(ExpectIdentifier());
          }
        }
        ExpectSymbol(']');
        return value;
      }
      break;
    case tkEnd:
      break;
    }
    // The end of the text and any symbol but "[" arrive here.
    Fail(line, "Wert erwartet");
  }

  TLayoutReader& FReader;
  // Held by reference, like the reader: both must outlive the parser, as they do in
  // TLayoutReader::Read.
  const std::string& FText;
  std::size_t FPos = 0;
  int FLine = 1;
  TToken FToken;
};

// ---- The reader ----

void TLayoutReader::Read(TComponent* root, const std::string& text) {
  TLayoutReader reader(root);
  TLayoutParser parser(reader, text);
  parser.ReadRoot();

  // By now every component exists, so a property may refer to one that stands further down in the
  // layout. The setters run before the first Loaded, which can thus rely on the references being
  // set.
  for (const TFixup& fixup : reader.FFixups) {
    TComponent* target = SameText(fixup.Name, root->Name()) ? root : root->FindComponent(fixup.Name);
    if (target == nullptr) throw EReadError(fixup.Line, "Komponente " + fixup.Name + " nicht gefunden");
    fixup.Setter(target);
  }

  // Loading ends for the components in creation order, for the root last;
  // a component destroyed on the way (by another one's Loaded) has left the
  // root's list and is skipped.
  for (TComponent* component : reader.FLoaded) {
    bool alive = false;
    // Only the pointer is compared, since the component may be gone already. The list is searched
    // afresh each time because any Loaded call can change it.
    for (int i = 0; i < root->ComponentCount(); ++i) alive = alive || root->Components(i) == component;
    if (alive) component->Loaded();
  }
  root->Loaded();
}

std::string TLayoutReader::ResourceText(const std::string& className) {
  std::string name;
  for (char c : className) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  QFile file(QString::fromUtf8(":/" + name));
  if (!file.open(QIODevice::ReadOnly)) throw rtl::Exception("Ressource " + name + " nicht gefunden");
  QByteArray bytes = file.readAll();
  // The size is passed along so that the text does not stop at a zero byte.
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

const TComponent::THandler* TLayoutReader::FindHandlerOrFail(const TLayoutValue& value) const {
  // Refuses a value that is no identifier before any lookup, so the two mistakes get different
  // messages.
  const std::string& name = value.AsIdentifier();
  const TComponent::THandler* handler = FRoot->FindHandler(name);
  if (handler == nullptr) throw EReadError(value.Line(), "Methode " + name + " nicht gefunden");
  return handler;
}

void TLayoutReader::HandlerTypeError(const TLayoutValue& value) const {
  // Does not return, which is why Handler needs no result after calling it.
  throw EReadError(value.Line(), "Methode " + value.AsIdentifier() + " passt nicht zum Ereignis");
}

void TLayoutReader::ResolveLater(const TLayoutValue& value, std::function<void(TComponent*)> setter) {
  // The name and line are copied, because value is gone once its property line has been read. A
  // value of the wrong kind is refused right here, an unknown name only after parsing.
  FFixups.push_back(TFixup{value.AsIdentifier(), value.Line(), std::move(setter)});
}

} // namespace vcl
