#pragma once

#include "platform/vcl/layout/LayoutTokenizer.h"

#include <string>
#include <vector>

// The grammar of stored layouts: blocks, property lines and values (see
// TLayoutReader for the text's form).
namespace vcl {

class TComponent;
class TLayoutReader;
class TLayoutValue;

class TLayoutParser {
public:
  // Reads text into root: creates the nested components with root as their
  // owner, appending each to created in creation order, and hands every
  // property line to its component's ReadProperty together with reader.
  // Raises EReadError on a bad layout.
  static void Read(const std::string& text, TComponent* root, TLayoutReader& reader, std::vector<TComponent*>& created);

private:
  TLayoutParser(const std::string& text, TComponent* root, TLayoutReader& reader, std::vector<TComponent*>& created);

  [[noreturn]] static void Fail(int line, const std::string& what);
  const TLayoutToken& Token() const { return FTokens.Token(); }
  bool IsSymbol(char symbol) const;
  bool IsKeyword(const char* keyword) const;
  void ExpectSymbol(char symbol);
  std::string ExpectIdentifier();

  void ReadObject(TComponent* instance, TComponent* parent);
  TComponent* CreateNested(const std::string& name, int line, const std::string& className, int classLine,
                           TComponent* parent);
  void NameRoot(TComponent* root, std::string name, int line, const std::string& className, int classLine);
  void ReadPropertyLine(TComponent* component);
  TLayoutValue ReadValue(int line);

  TLayoutTokenizer FTokens;
  TComponent* FRoot;
  TLayoutReader& FReader;
  std::vector<TComponent*>& FCreated;
};

} // namespace vcl
