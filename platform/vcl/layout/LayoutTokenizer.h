#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The tokens of a stored layout (see TLayoutReader for the text's form).
namespace vcl {

enum TLayoutTokenKind { tkEnd, tkIdentifier, tkInteger, tkString, tkData, tkSymbol };

struct TLayoutToken {
  TLayoutTokenKind Kind = tkEnd;
  int Line = 1;     // where the token begins
  std::string Text; // identifier, string text, or the symbol character
  std::int32_t Integer = 0;
  std::vector<std::uint8_t> Data;
};

// Cuts the text into tokens, one at a time. Blanks, line ends and "//"
// comments separate tokens. A number or a string that breaks the rules is
// refused with EReadError naming its line.
class TLayoutTokenizer {
public:
  // Reads the first token; text must outlive the tokenizer.
  explicit TLayoutTokenizer(const std::string& text);

  TLayoutToken& Token() { return FToken; }
  const TLayoutToken& Token() const { return FToken; }
  // The line on which the token before the current one ended: a string or
  // binary data may run over several lines.
  int PreviousEndLine() const { return FPreviousEndLine; }
  void Next();

private:
  [[noreturn]] static void Fail(int line, const std::string& what);
  char Peek(std::size_t ahead = 0) const;
  void SkipBlanks();
  std::uint64_t ReadDigits(int base, std::uint64_t limit);
  void ReadNumber();
  void ReadString();
  void ReadData();

  const std::string& FText;
  std::size_t FPos = 0;
  int FLine = 1;
  int FPreviousEndLine = 1;
  TLayoutToken FToken;
};

} // namespace vcl
