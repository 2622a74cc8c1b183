/*
 * Reads the text of a layout by recursive descent, looking one token ahead, and builds the
 * component tree as it goes. Read handles the root block; ReadObject calls itself for nested
 * blocks and passes other lines to ReadPropertyLine, which has ReadValue build a value and gives
 * it to the component at once. Components therefore exist, named and placed, before their
 * properties arrive, and an error midway leaves those made so far in the caller's list.
 */
#include "platform/vcl/layout/LayoutParser.h"

#include "platform/vcl/Component.h"
#include "platform/vcl/layout/ClassRegistry.h"
#include "platform/vcl/layout/LayoutValue.h"

namespace vcl {

void TLayoutParser::Read(const std::string& text, TComponent* root, TLayoutReader& reader,
                         std::vector<TComponent*>& created) {
  TLayoutParser parser(text, root, reader, created);
  parser.ReadObject(root, nullptr);
  // The text holds exactly one root block; anything after its closing 'end' is an error.
  if (parser.Token().Kind != tkEnd) {
    Fail(parser.Token().Line, "Ende der Beschreibung erwartet");
  }
}

TLayoutParser::TLayoutParser(const std::string& text, TComponent* root, TLayoutReader& reader,
                             std::vector<TComponent*>& created)
    : FTokens(text), FRoot(root), FReader(reader), FCreated(created) {}

void TLayoutParser::Fail(int line, const std::string& what) { throw EReadError(line, what); }

bool TLayoutParser::IsSymbol(char symbol) const { return Token().Kind == tkSymbol && Token().Text[0] == symbol; }

// Keywords are ordinary identifiers to the tokenizer, so a property line cannot begin with
// 'object' or 'end'.
bool TLayoutParser::IsKeyword(const char* keyword) const {
  return Token().Kind == tkIdentifier && SameText(Token().Text, keyword);
}

void TLayoutParser::ExpectSymbol(char symbol) {
  if (!IsSymbol(symbol)) {
    Fail(Token().Line, std::string("'") + symbol + "' erwartet");
  }
  FTokens.Next();
}

std::string TLayoutParser::ExpectIdentifier() {
  if (Token().Kind != tkIdentifier) {
    Fail(Token().Line, "Bezeichner erwartet");
  }
  // The text is copied before Next moves the tokenizer on to another token.
  std::string text = Token().Text;
  FTokens.Next();
  return text;
}

// Reads one block. For the root, instance is the root; for a nested block it
// is nullptr and the block's class is created with the root as owner and
// placed in parent.
void TLayoutParser::ReadObject(TComponent* instance, TComponent* parent) {
  if (!IsKeyword("object")) {
    Fail(Token().Line, "'object' erwartet");
  }
  FTokens.Next();
  int line = Token().Line;
  std::string name = ExpectIdentifier();
  ExpectSymbol(':');
  int classLine = Token().Line;
  std::string className = ExpectIdentifier();

  TComponent* component = instance;
  if (component == nullptr) {
    component = CreateNested(name, line, className, classLine, parent);
  } else {
    NameRoot(component, name, line, className, classLine);
  }

  for (;;) {
    if (Token().Kind == tkEnd) {
      Fail(Token().Line, "'end' erwartet");
    }
    if (IsKeyword("end")) {
      FTokens.Next();
      return;
    }
    // Nested blocks and property lines may alternate. A nested block is read through to its own
    // 'end' before the next line of this one, with this component as its parent.
    if (IsKeyword("object")) {
      ReadObject(nullptr, component);
      continue;
    }
    ReadPropertyLine(component);
  }
}

TComponent* TLayoutParser::CreateNested(const std::string& name, int line, const std::string& className, int classLine,
                                        TComponent* parent) {
  TComponent* component = CreateRegisteredComponent(className, FRoot);
  if (component == nullptr) {
    Fail(classLine, "Klasse " + className + " ist nicht registriert");
  }
  // Loading is set before the name, the parent and the properties, so the component can tell these
  // changes from later ones. The parser does not clear it.
  component->SetLoading(true);
  // Listed before the steps that may throw, so the caller also learns of a component whose naming
  // or placing fails. A parent always stands before its children.
  FCreated.push_back(component);
  try {
    component->SetName(name);
    component->SetParentComponent(parent);
  } catch (const EReadError&) {
    throw;
  } catch (const rtl::Exception& error) {
    Fail(line, error.Message());
  }
  return component;
}

void TLayoutParser::NameRoot(TComponent* root, std::string name, int line, const std::string& className,
                             int classLine) {
  // The root exists already, so its class is compared with the text instead of being looked up in
  // the registry.
  if (!SameText(className, root->ClassName())) {
    Fail(classLine, root->ClassName() + " erwartet");
  }
  root->SetLoading(true);
  // A second form of the same class beside the first takes the name with a
  // number: frmMain_1, frmMain_2, ...
  if (TComponent* owner = root->Owner()) {
    std::string unique = name;
    // With frmMain and frmMain_1 taken, n runs to 2 and the root becomes frmMain_2. A name that
    // finds the root itself counts as free, so the root can keep the name it has.
    for (int n = 1; owner->FindComponent(unique) != nullptr && owner->FindComponent(unique) != root; ++n) {
      unique = name + "_" + std::to_string(n);
    }
    name = unique;
  }
  try {
    root->SetName(name);
  } catch (const rtl::Exception& error) {
    Fail(line, error.Message());
  }
}

void TLayoutParser::ReadPropertyLine(TComponent* component) {
  int line = Token().Line;
  std::string path = ExpectIdentifier();
  // A dotted name is joined into one path and reaches the component whole; resolving its parts is
  // left to ReadProperty.
  while (IsSymbol('.')) {
    FTokens.Next();
    path += '.';
    path += ExpectIdentifier();
  }
  ExpectSymbol('=');
  // The value must start on the line where the property name started, so a forgotten value is
  // reported here and the next line is not taken for it.
  if (Token().Kind == tkEnd || Token().Line != line) {
    Fail(line, "Wert erwartet");
  }
  TLayoutValue value = ReadValue(line);
  // The value may have run over several lines (a string joined with "+",
  // binary data): the next token must begin on a later line than its end.
  if (Token().Kind != tkEnd && Token().Line == FTokens.PreviousEndLine()) {
    Fail(Token().Line, "Zeilenende erwartet");
  }
  // Only a false result becomes an error here; an exception from ReadProperty passes through as it
  // is.
  if (!component->ReadProperty(path, value, FReader)) {
    Fail(line, "Eigenschaft " + path + " ist unbekannt");
  }
}

TLayoutValue TLayoutParser::ReadValue(int line) {
  // This refers to the tokenizer's current token, so each case takes what it needs before calling
  // Next.
  TLayoutToken& token = FTokens.Token();
  switch (token.Kind) {
  case tkString: {
    TLayoutValue value(TLayoutValue::vkString, line);
    value.FText = token.Text;
    FTokens.Next();
    // 'a' + 'b', the next piece possibly on the following line.
    while (IsSymbol('+')) {
      FTokens.Next();
      if (Token().Kind != tkString) {
        Fail(Token().Line, "Zeichenkette erwartet");
      }
      value.FText += Token().Text;
      FTokens.Next();
    }
    return value;
  }
  case tkInteger: {
    TLayoutValue value(TLayoutValue::vkInteger, line);
    value.FInteger = token.Integer;
    FTokens.Next();
    return value;
  }
  case tkIdentifier: {
    TLayoutValue value(TLayoutValue::vkIdentifier, line);
    value.FText = token.Text;
    FTokens.Next();
    return value;
  }
  case tkData: {
    TLayoutValue value(TLayoutValue::vkData, line);
    value.FData = std::move(token.Data);
    FTokens.Next();
    return value;
  }
  case tkSymbol:
    if (IsSymbol('[')) {
      TLayoutValue value(TLayoutValue::vkSet, line);
      FTokens.Next();
      // An empty pair of brackets gives a set without items. After a comma another identifier is
      // required, so [a,] fails.
      if (!IsSymbol(']')) {
        value.FItems.push_back(ExpectIdentifier());
        while (IsSymbol(',')) {
          FTokens.Next();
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
  // Reached at the end of the text and for symbols other than '['. Fail does not return, so no
  // value is needed here.
  Fail(line, "Wert erwartet");
}

} // namespace vcl
