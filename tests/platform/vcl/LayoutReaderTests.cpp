// The stored-layout reader: order of creation and of properties, values,
// nested paths, handlers, fields, references resolved later, and the errors
// of a bad layout.

#include "VclFixture.h"

#include "platform/vcl/layout/LayoutReader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vcl::test {
namespace {

// Feeds layout texts to TLayoutReader::Read and checks what reaches the components, in what order,
// and which message a bad text raises. Two component classes act as instruments: one is the root
// that a test builds itself, the other is created by the reader from nested blocks. Both write
// through Log into the vector that ProbeLog points at, which the fixture sets to its own Lines for
// the length of a test. The parameterised suites take one bad text per case and compare the whole
// message, line number included.
std::vector<std::string>* ProbeLog = nullptr;

// Without a listening fixture ProbeLog is null and the line is dropped, so probes can exist
// outside a test's lifetime.
void Log(const std::string& line) {
  if (ProbeLog != nullptr) ProbeLog->push_back(line);
}

// A component that writes down its creation, placement, every property it
// is given (with whether it was loading then) and the end of loading. It
// keeps the values it was given, by path.
class TLayoutProbe : public TComponent {
public:
  // Only the owner is known at this point, so the entry carries no name. The name is there by the
  // time SetParentComponent runs, as "First in Root" in the expected log shows.
  explicit TLayoutProbe(TComponent* owner) : TComponent(owner) { Log("create"); }

  // The parent is the component of the enclosing block, which can differ from the owner: Inner
  // gets First here although the root owns it. It must not be null, since its name is read.
  void SetParentComponent(TComponent* parent) override { Log(Name() + " in " + parent->Name()); }

  // Returning false is how a class refuses a name, which the reader reports as "Eigenschaft
  // Unknown ist unbekannt". Tag goes to the base class and is neither logged nor stored. Other
  // names are accepted, so the layouts can use invented properties.
  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override {
    if (SameText(name, "Tag")) return TComponent::ReadProperty(name, value, reader);
    if (SameText(name, "Unknown")) return false;
    Log(Name() + "." + name + (ComponentState().Contains(csLoading) ? " loading" : ""));
    // The key is the whole dotted path as spelled in the layout, so "Sub.Deep.Value" is one entry.
    // emplace keeps the first value if the same path comes twice.
    Values.emplace(name, value);
    if (SameText(name, "Partner")) {
      // The named component may stand further down in the layout, as Second does for First, so it
      // cannot be looked up yet. The callback runs once the blocks are read and captures this, so
      // the probe must still be alive then.
      reader.ResolveLater(value, [this](TComponent* partner) {
        Partner = partner;
        Log(Name() + ".Partner = " + partner->Name());
      });
    } else if (SameText(name, "OnPing")) {
      // The value is only a name. The reader finds the method in the root's table and checks it
      // against the event type given here, so Query with its extra parameter is refused.
      OnPing = reader.Handler<TNotifyEvent>(value);
    }
    return true;
  }

  std::map<std::string, TLayoutValue> Values;
  TComponent* Partner = nullptr;
  TNotifyEvent OnPing;

protected:
  // Runs after the references are resolved, so Partner is already set when this entry is written.
  void Loaded() override {
    TComponent::Loaded();
    Log("loaded " + Name());
  }
};

// The test constructs this root and Read fills it, so the class is not registered with the reader.
// The first line of a layout must still name it: "TOther" there gives "TProbeRoot erwartet".
class TProbeRoot : public TComponent {
public:
  TProbeRoot() : TComponent(nullptr) {
    PublishHandler("Ping", &TProbeRoot::Ping);
    PublishHandler("Query", &TProbeRoot::Query);
    // Ties the member to the component named First in a layout, so that reading fills the pointer.
    PublishField("First", First);
  }

  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override {
    if (SameText(name, "Number")) {
      // AsInteger throws for a value of another kind, so Number = 'eins' ends in "Ganzzahl
      // erwartet" before anything is logged.
      Log("Root.Number = " + std::to_string(value.AsInteger()));
      return true;
    }
    return TComponent::ReadProperty(name, value, reader);
  }

  void Ping(TObject* sender) { PingedBy = sender; }
  // Exists to be refused: its bool& parameter makes it differ from a TNotifyEvent.
  void Query(TObject*, bool&) {}

  TLayoutProbe* First;
  TObject* PingedBy = nullptr;

protected:
  void Loaded() override {
    TComponent::Loaded();
    Log("loaded " + Name());
  }
};

class LayoutReaderTest : public VclTest {
protected:
  LayoutReaderTest() {
    RegisterComponentClass<TLayoutProbe>("TLayoutProbe");
    ProbeLog = &Lines;
  }
  // Lines is destroyed after this body has run. Clearing the pointer first keeps later Log calls
  // from writing into a dead vector.
  ~LayoutReaderTest() override { ProbeLog = nullptr; }

  // Gives null both for an unknown name and for a component of another class.
  TLayoutProbe* Probe(TComponent& root, const char* name) {
    return dynamic_cast<TLayoutProbe*>(root.FindComponent(name));
  }

  std::vector<std::string> Lines;
};

TEST_F(LayoutReaderTest, CreatesInLayoutOrderAppliesPropertiesAtOnceResolvesReferencesThenEndsLoading) {
  TProbeRoot root;
  TLayoutReader::Read(&root, R"(object Root: TProbeRoot
  Number = 1
  object First: TLayoutProbe
    Number = 2
    Partner = Second
    object Inner: TLayoutProbe
      Number = 3
    end
  end
  object Second: TLayoutProbe
    Number = 4
  end
end
)");
  // First's own properties come before its nested block, and Partner is filled only after Second
  // has been read. Loading ends in order of creation, with First before the Inner it contains, and
  // the root comes last.
  EXPECT_EQ(Lines, (std::vector<std::string>{
                       "Root.Number = 1",
                       "create",
                       "First in Root",
                       "First.Number loading",
                       "First.Partner loading",
                       "create",
                       "Inner in First",
                       "Inner.Number loading",
                       "create",
                       "Second in Root",
                       "Second.Number loading",
                       "First.Partner = Second",
                       "loaded First",
                       "loaded Inner",
                       "loaded Second",
                       "loaded Root",
                   }));
  EXPECT_EQ(root.Name(), "Root");
  ASSERT_EQ(root.ComponentCount(), 3);
  // Nested blocks are owned by the root too.
  EXPECT_EQ(Probe(root, "Inner")->Owner(), &root);
  // Components are indexed in order of creation, nested ones included: First is 0, Inner 1 and
  // Second 2.
  EXPECT_EQ(root.First, root.Components(0));
  EXPECT_EQ(root.First->Partner, root.Components(2));
  for (int i = 0; i < root.ComponentCount(); ++i)
    EXPECT_FALSE(root.Components(i)->ComponentState().Contains(csLoading));
  EXPECT_FALSE(root.ComponentState().Contains(csLoading));
}

TEST_F(LayoutReaderTest, ReadsEveryKindOfValue) {
  TProbeRoot root;
  TLayoutReader::Read(&root,
                      "object Root: TProbeRoot\n"
                      "  object P: TLayoutProbe\n"
                      "    Text = '  zwei Leerzeichen'\n"
                      "    Quote = 'it''s'\n"
                      "    Joined = 'a' +\n"
                      "      'b'#65#$42\n"
                      "    Umlaut = 'Größe' // comment\n"
                      "    Lowest = -2147483648\n"
                      "    Hex = $FF\n"
                      "    Word = clBtnFace\n"
                      "    Flag = True\n"
                      "    Flags = [fsBold, fsItalic]\n"
                      "    Empty = []\n"
                      "    Blob = {0A1b\n"
                      "      FF}\n"
                      "    Sub.Deep.Value = 7\n"
                      "    Tag = 42\n"
                      "  end\n"
                      "end\n");
  TLayoutProbe* p = Probe(root, "P");
  ASSERT_NE(p, nullptr);
  auto& v = p->Values;
  EXPECT_EQ(v.at("Text").AsString(), "  zwei Leerzeichen");
  EXPECT_EQ(v.at("Quote").AsString(), "it's");
  // The + carries the string on to the next line. #65 is the decimal code of A and #$42 is
  // hexadecimal for 66, which is B.
  EXPECT_EQ(v.at("Joined").AsString(), "abAB");
  EXPECT_EQ(v.at("Umlaut").AsString(), "Größe");
  // Written as a difference because 2147483648 does not fit a 32-bit int and C++ applies the minus
  // sign only after reading the literal.
  EXPECT_EQ(v.at("Lowest").AsInteger(), -2147483647 - 1);
  EXPECT_EQ(v.at("Hex").AsInteger(), 255);
  EXPECT_EQ(v.at("Word").AsIdentifier(), "clBtnFace");
  EXPECT_TRUE(v.at("Flag").AsBoolean());
  EXPECT_EQ(v.at("Flags").AsSet(), (std::vector<std::string>{"fsBold", "fsItalic"}));
  EXPECT_TRUE(v.at("Empty").AsSet().empty());
  // Digits pair up across the line break and in either case: 0A, 1b, then FF.
  EXPECT_EQ(v.at("Blob").AsData(), (std::vector<std::uint8_t>{0x0A, 0x1B, 0xFF}));
  EXPECT_EQ(v.at("Sub.Deep.Value").AsInteger(), 7);
  EXPECT_EQ(v.at("Sub.Deep.Value").Line(), 16);
  EXPECT_EQ(p->Tag(), 42);
  // A value of one kind refuses to be read as another, naming its line.
  try {
    v.at("Word").AsString();
    FAIL() << "an identifier was read as a string";
  } catch (const EReadError& error) {
    EXPECT_EQ(error.Message(), "Zeile 10: Zeichenkette erwartet");
  }
}

TEST_F(LayoutReaderTest, BindsHandlersByNameThroughTheRootsTable) {
  TProbeRoot root;
  TLayoutReader::Read(&root, "object Root: TProbeRoot\n  object P: TLayoutProbe\n    OnPing = ping\n  end\nend\n");
  TLayoutProbe* p = Probe(root, "P");
  // Stops the test here if nothing was bound, before the event is called. The layout writes ping
  // while the table has Ping, so case does not matter.
  ASSERT_TRUE(p->OnPing);
  p->OnPing(p);
  EXPECT_EQ(root.PingedBy, p);
}

struct TBadLayout {
  const char* Text;
  const char* Message;
};

// Joins the fixture, with its registration and log, to the parameter that GetParam returns.
class BadLayoutTest : public LayoutReaderTest, public ::testing::WithParamInterface<TBadLayout> {};

// Only EReadError is caught, so an exception of an unrelated type fails the case as well.
TEST_P(BadLayoutTest, IsRefusedWithTheLineAndWhatWasExpected) {
  TProbeRoot root;
  try {
    TLayoutReader::Read(&root, GetParam().Text);
    FAIL() << "the layout was accepted";
  } catch (const EReadError& error) {
    EXPECT_EQ(error.Message(), GetParam().Message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadLayoutTest,
    ::testing::Values(
        TBadLayout{"object Root: TProbeRoot\n  Number 1\nend\n", "Zeile 2: '=' erwartet"},
        TBadLayout{"object Root: TProbeRoot\n  Number = 1\n", "Zeile 3: 'end' erwartet"},
        TBadLayout{"object Root TProbeRoot\nend\n", "Zeile 1: ':' erwartet"},
        TBadLayout{"thing Root: TProbeRoot\nend\n", "Zeile 1: 'object' erwartet"},
        TBadLayout{"object Root: TOther\nend\n", "Zeile 1: TProbeRoot erwartet"},
        TBadLayout{"object Root: TProbeRoot\n  object X: TNoSuchClass\n  end\nend\n",
                   "Zeile 2: Klasse TNoSuchClass ist nicht registriert"},
        TBadLayout{"object Root: TProbeRoot\n  object P: TLayoutProbe\n    Unknown = 1\n  end\nend\n",
                   "Zeile 3: Eigenschaft Unknown ist unbekannt"},
        TBadLayout{"object Root: TProbeRoot\n  Number = 'eins'\nend\n", "Zeile 2: Ganzzahl erwartet"},
        TBadLayout{"object Root: TProbeRoot\n  Number = 'offen\nend\n", "Zeile 2: Zeichenkette nicht abgeschlossen"},
        TBadLayout{"object Root: TProbeRoot\n  Number =\n  Tag = 1\nend\n", "Zeile 2: Wert erwartet"},
        TBadLayout{"object Root: TProbeRoot\n  Number = 1 2\nend\n", "Zeile 2: Zeilenende erwartet"},
        // A value that runs over several lines ends the line it ends on.
        TBadLayout{"object Root: TProbeRoot\n  object P: TLayoutProbe\n    Text = 'a' 'b' Tag = 3\n  end\nend\n",
                   "Zeile 3: Zeilenende erwartet"},
        TBadLayout{
            "object Root: TProbeRoot\n  object P: TLayoutProbe\n    Text = 'a' +\n      'b' Tag = 3\n  end\nend\n",
            "Zeile 4: Zeilenende erwartet"},
        TBadLayout{
            "object Root: TProbeRoot\n  object P: TLayoutProbe\n    Blob = {\n      0A1B\n    } Tag = 3\n  end\nend\n",
            "Zeile 5: Zeilenende erwartet"},
        TBadLayout{"object Root: TProbeRoot\n  Number = 2147483648\nend\n", "Zeile 2: Zahl außerhalb des Bereichs"},
        TBadLayout{"object Root: TProbeRoot\n  object P: TLayoutProbe\n    Flags = [fsBold fsItalic]\n  end\nend\n",
                   "Zeile 3: ']' erwartet"},
        TBadLayout{"object Root: TProbeRoot\n  object P: TLayoutProbe\n    Blob = {0A1}\n  end\nend\n",
                   "Zeile 3: gerade Anzahl Hexadezimalziffern erwartet"},
        TBadLayout{"object Root: TProbeRoot\nend\nobject Again: TProbeRoot\nend\n",
                   "Zeile 3: Ende der Beschreibung erwartet"},
        TBadLayout{"object Root: TProbeRoot\n  object A: TLayoutProbe\n  end\n  object a: TLayoutProbe\n  end\nend\n",
                   "Zeile 4: Eine Komponente namens a existiert bereits"},
        TBadLayout{"object Root: TProbeRoot\n  object P: TLayoutProbe\n    OnPing = Pong\n  end\nend\n",
                   "Zeile 3: Methode Pong nicht gefunden"},
        TBadLayout{"object Root: TProbeRoot\n  object P: TLayoutProbe\n    OnPing = Query\n  end\nend\n",
                   "Zeile 3: Methode Query passt nicht zum Ereignis"},
        TBadLayout{"object Root: TProbeRoot\n  object P: TLayoutProbe\n\n    Partner = Nobody\n  end\nend\n",
                   "Zeile 4: Komponente Nobody nicht gefunden"},
        // A control needs a windowed control to lie on.
        TBadLayout{"object Root: TProbeRoot\n  object B: TBevel\n  end\nend\n", "Zeile 2: Ungültige Typumwandlung"}));

struct TBadFormLayout {
  const char* Body;
  const char* Message;
};

class BadFormLayoutTest : public LayoutReaderTest, public ::testing::WithParamInterface<TBadFormLayout> {};

// The library's own classes refuse values they do not know.
TEST_P(BadFormLayoutTest, IsRefusedByTheClassConcerned) {
  TForm form(nullptr);
  try {
    // The std::string is needed for the concatenation, since two character pointers cannot be
    // added.
    form.CreateFromLayout(std::string("object frm: TForm\n") + GetParam().Body + "end\n");
    FAIL() << "the layout was accepted";
  } catch (const EReadError& error) {
    EXPECT_EQ(error.Message(), GetParam().Message);
  }
}

// A refused value is reported under the last part of its path, so Font.Style gives "Style". An
// unknown property is reported with the full path, as in "Caption.Font.Weight".
INSTANTIATE_TEST_SUITE_P(
    Cases, BadFormLayoutTest,
    ::testing::Values(
        TBadFormLayout{"  BorderStyle = bsRound\n", "Zeile 2: ungültiger Wert für BorderStyle"},
        TBadFormLayout{"  Font.Style = [fsFat]\n", "Zeile 2: ungültiger Wert für Style"},
        TBadFormLayout{"  Color = clPlaid\n", "Zeile 2: ungültiger Wert für Color"},
        TBadFormLayout{"  OnCreate = 5\n", "Zeile 2: Bezeichner erwartet"},
        TBadFormLayout{"  object B: TBevel\n    Shape = bsRound\n  end\n", "Zeile 3: ungültiger Wert für Shape"},
        TBadFormLayout{"  object F: TLMDFill\n    FillObject.Gradient.ColorCount = 237\n  end\n",
                       "Zeile 3: ungültiger Wert für ColorCount"},
        TBadFormLayout{"  object T: TTimer\n    Enabled = Yes\n  end\n", "Zeile 3: True oder False erwartet"},
        TBadFormLayout{"  Position = 4\n", "Zeile 2: Bezeichner erwartet"},
        TBadFormLayout{"  BorderIcons = [biSystemMenu, biClose]\n", "Zeile 2: ungültiger Wert für BorderIcons"},
        // A part takes a path, a value no path; names within a part are the part's own.
        TBadFormLayout{"  Font = 3\n", "Zeile 2: Eigenschaft Font ist unbekannt"},
        TBadFormLayout{"  Left.Top = 3\n", "Zeile 2: Eigenschaft Left.Top ist unbekannt"},
        TBadFormLayout{"  object F: TLMDFill\n    Caption.Font.Weight = 3\n  end\n",
                       "Zeile 3: Eigenschaft Caption.Font.Weight ist unbekannt"},
        TBadFormLayout{"  object F: TLMDFill\n    Bevel.Font.Size = 3\n  end\n",
                       "Zeile 3: Eigenschaft Bevel.Font.Size ist unbekannt"},
        TBadFormLayout{"  object F: TLMDFill\n    Caption.Alignment = agMiddle\n  end\n",
                       "Zeile 3: ungültiger Wert für Alignment"}));

TEST_F(LayoutReaderTest, ComponentsReadBeforeAnErrorStayWithTheRoot) {
  TProbeRoot root;
  EXPECT_THROW(TLayoutReader::Read(&root, "object Root: TProbeRoot\n  object A: TLayoutProbe\n  end\n  oops\nend\n"),
               EReadError);
  EXPECT_EQ(root.ComponentCount(), 1);
}

TEST_F(LayoutReaderTest, ResourcesAreFoundByTheClassNameInCapitals) {
  // rfind with position 0 can match only at the very start, which makes this a test for a prefix.
  EXPECT_EQ(TLayoutReader::ResourceText("TfrmProbe").rfind("// A form", 0), 0u);
  try {
    TLayoutReader::ResourceText("TfrmNotHere");
    FAIL() << "a missing resource was found";
  } catch (const rtl::Exception& error) {
    EXPECT_EQ(error.Message(), "Ressource TFRMNOTHERE nicht gefunden");
  }
}

TEST_F(LayoutReaderTest, ProgramClassesAreRegisteredExplicitly) {
  EXPECT_TRUE(IsComponentClassRegistered("TTimer"));
  // The lookup ignores case.
  EXPECT_TRUE(IsComponentClassRegistered("tlmdfill"));
  EXPECT_FALSE(IsComponentClassRegistered("TNeverRegistered"));
  // A class can be registered under a second name. No other test in the same process may use this
  // one, because the check above expects it to be absent.
  RegisterComponentClass<TLayoutProbe>("TNeverRegistered");
  EXPECT_TRUE(IsComponentClassRegistered("TNeverRegistered"));
}

} // namespace
} // namespace vcl::test
