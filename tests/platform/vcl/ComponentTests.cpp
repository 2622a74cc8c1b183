// The component model: ownership, notices, names, published fields, the
// checked conversion.

#include "VclFixture.h"

#include "platform/vcl/Component.h"
#include "platform/vcl/controls/Form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vcl::test {
namespace {

// Writes down the notices it receives and its own destruction. It may hold
// a reference to a component it does not own, which the removal notice
// clears.
class TProbe : public TComponent {
public:
  // The base constructor joins the owner before this body runs, so the designing state can be read
  // here. The notice of that insertion goes out while the object is still a plain TComponent
  // without a name, so this class's own Notification does not see it.
  TProbe(TComponent* owner, const std::string& name, std::vector<std::string>& log) : TComponent(owner), FLog(log) {
    SetName(name);
    DesigningAtConstruction = ComponentState().Contains(csDesigning);
  }
  // Compares Reference with null without following it, since it may point to a component already
  // destroyed.
  ~TProbe() override { FLog.push_back("destroy " + Name() + (Reference != nullptr ? " holding a reference" : "")); }

  TComponent* Reference = nullptr;
  bool DesigningAtConstruction = false;

protected:
  // When a component is deleted, its name can still be read here: the notice comes from the
  // TComponent part, after the derived destructor has run. A removal clears Reference just if it
  // points to that component.
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    FLog.push_back(Name() + (operation == opInsert ? " insert " : " remove ") + component->Name());
    if (operation == opRemove && component == Reference) Reference = nullptr;
  }

private:
  // A reference, so the log must outlive the probe; the tests declare it before the owner, which
  // makes it go last.
  std::vector<std::string>& FLog;
};

class TOwnerWithFields : public TComponent {
public:
  explicit TOwnerWithFields(TComponent* owner) : TComponent(owner) {
    PublishField("Child", Child);
    PublishField("Form", Form);
  }
  // Has no initialiser of its own; PublishField in the constructor is expected to set it to null
  // until a component takes the name.
  TComponent* Child;
  TForm* Form;
};

using ComponentTest = VclTest;

TEST_F(ComponentTest, OwnerKeepsItsComponentsInCreationOrderAndFindsThemByName) {
  std::vector<std::string> log;
  TComponent owner(nullptr);
  auto* a = new TProbe(&owner, "Alpha", log);
  auto* b = new TProbe(&owner, "Beta", log);
  auto* c = new TProbe(&owner, "Gamma", log);
  ASSERT_EQ(owner.ComponentCount(), 3);
  EXPECT_EQ(owner.Components(0), a);
  EXPECT_EQ(owner.Components(1), b);
  EXPECT_EQ(owner.Components(2), c);
  EXPECT_EQ(b->Owner(), &owner);
  // The lookup ignores case: "beta" finds Beta, while an unknown name gives null rather than an
  // exception.
  EXPECT_EQ(owner.FindComponent("beta"), b);
  EXPECT_EQ(owner.FindComponent("Delta"), nullptr);
}

TEST_F(ComponentTest, InsertionIsAnnouncedToEveryComponentOfTheOwnerTheNewOneIncluded) {
  std::vector<std::string> log;
  TComponent owner(nullptr);
  auto* a = new TProbe(&owner, "A", log);
  log.clear();
  // Built without an owner first, so that it is a complete, named TProbe when InsertComponent
  // sends the notice; only then can it log its own insertion.
  auto* b = new TProbe(nullptr, "B", log);
  owner.InsertComponent(b);
  EXPECT_EQ(log, (std::vector<std::string>{"A insert B", "B insert B"}));
  EXPECT_EQ(b->Owner(), &owner);
  (void)a;
}

TEST_F(ComponentTest, DestroyingAComponentHandsTheRemovalNoticeToTheOthersAndClearsTheirReferences) {
  std::vector<std::string> log;
  TComponent owner(nullptr);
  auto* holder = new TProbe(&owner, "Holder", log);
  auto* menu = new TProbe(&owner, "Menu", log);
  holder->Reference = menu;
  log.clear();
  delete menu;
  EXPECT_EQ(holder->Reference, nullptr);
  EXPECT_EQ(owner.ComponentCount(), 1);
  // The probe's destructor logs first, then the base part leaves the owner and the others are
  // told. Menu logs no removal of itself, as its override is gone by then.
  EXPECT_EQ(log, (std::vector<std::string>{"destroy Menu", "Holder remove Menu"}));
}

TEST_F(ComponentTest, RemoveComponentNoticesAndLeavesTheComponentAliveWithoutOwner) {
  std::vector<std::string> log;
  TComponent owner(nullptr);
  auto* holder = new TProbe(&owner, "Holder", log);
  auto* other = new TProbe(&owner, "Other", log);
  holder->Reference = other;
  owner.RemoveComponent(other);
  EXPECT_EQ(holder->Reference, nullptr);
  EXPECT_EQ(other->Owner(), nullptr);
  EXPECT_EQ(owner.ComponentCount(), 1);
  delete other;
}

TEST_F(ComponentTest, OwnerDestroysItsComponentsLastCreatedFirstWithoutNotice) {
  std::vector<std::string> log;
  {
    TComponent owner(nullptr);
    auto* holder = new TProbe(&owner, "Holder", log);
    auto* menu = new TProbe(&owner, "Menu", log);
    new TProbe(&owner, "Item", log);
    // The holder refers to a component created after it, which therefore
    // goes first: the reference goes stale, no notice clears it, and the
    // holder must not touch it (the sanitizer build would see it).
    holder->Reference = menu;
    log.clear();
  }
  // Creation order was Holder, Menu, Item; the missing remove lines show that no notice was
  // logged.
  EXPECT_EQ(log, (std::vector<std::string>{"destroy Item", "destroy Menu", "destroy Holder holding a reference"}));
}

TEST_F(ComponentTest, ComponentsDestroyingMarkReachesEverythingTheOwnerHolds) {
  std::vector<std::string> log;
  TComponent owner(nullptr);
  auto* child = new TProbe(&owner, "Child", log);
  auto* grandChild = new TProbe(child, "GrandChild", log);
  EXPECT_FALSE(grandChild->ComponentState().Contains(csDestroying));
  // Sets the mark down two levels of ownership, through Child to GrandChild, and leaves both
  // alive.
  owner.Destroying();
  EXPECT_TRUE(child->ComponentState().Contains(csDestroying));
  EXPECT_TRUE(grandChild->ComponentState().Contains(csDestroying));
}

TEST_F(ComponentTest, ADesigningOwnerMakesItsNewComponentsDesigningFromTheirConstructionOn) {
  std::vector<std::string> log;
  TComponent designer(nullptr);
  TComponent running(nullptr);
  // Has to come before the component is created, because the probe records the state during
  // construction.
  designer.SetDesigning(true);
  auto* designed = new TProbe(&designer, "Designed", log);
  auto* live = new TProbe(&running, "Live", log);
  EXPECT_TRUE(designed->DesigningAtConstruction);
  EXPECT_TRUE(designed->ComponentState().Contains(csDesigning));
  EXPECT_FALSE(live->DesigningAtConstruction);
  designer.SetDesigning(false);
  EXPECT_FALSE(designed->ComponentState().Contains(csDesigning));
}

TEST_F(ComponentTest, FreeNotificationReachesAComponentOfAnotherOwnerAndNeitherSideDangles) {
  std::vector<std::string> log;
  TComponent ownerA(nullptr);
  TComponent ownerB(nullptr);
  auto* holder = new TProbe(&ownerA, "Holder", log);
  auto* menu = new TProbe(&ownerB, "Menu", log);
  holder->Reference = menu;
  // The two have different owners, so without this link the removal of menu would not be announced
  // to holder.
  holder->FreeNotification(menu);
  delete menu;
  EXPECT_EQ(holder->Reference, nullptr);

  // The other way round: the holder goes first and the menu's destruction
  // later finds no holder to tell.
  auto* menu2 = new TProbe(&ownerB, "Menu2", log);
  holder->FreeNotification(menu2);
  delete holder;
  log.clear();
  delete menu2;
  // Just the probe's own line: deleting holder has also undone the link, so no call goes to a
  // destroyed object.
  EXPECT_EQ(log, (std::vector<std::string>{"destroy Menu2"}));
}

TEST_F(ComponentTest, NamesMustBeIdentifiersAndUniqueAmongSiblings) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("Timer");
  try {
    // Differs from Timer in case alone, which counts as the same name; the message quotes the name
    // as it was asked for.
    b->SetName("timer");
    FAIL() << "a second Timer was accepted";
  } catch (const rtl::Exception& error) {
    EXPECT_EQ(error.Message(), "Eine Komponente namens timer existiert bereits");
  }
  try {
    b->SetName("1Timer");
    FAIL() << "a name that is no identifier was accepted";
  } catch (const rtl::Exception& error) {
    EXPECT_EQ(error.Message(), "'1Timer' ist kein gültiger Komponentenname");
  }
  EXPECT_EQ(b->Name(), "");
  a->SetName("Timer"); // its own name again
  b->SetName("");
  EXPECT_EQ(a->Name(), "Timer");
}

TEST_F(ComponentTest, PublishedFieldsFollowNamesAndRemovals) {
  TOwnerWithFields owner(nullptr);
  EXPECT_EQ(owner.Child, nullptr);
  auto* child = new TComponent(&owner);
  child->SetName("Child");
  EXPECT_EQ(owner.Child, child);
  // Renaming lets go of the field as well as filling it: no component of the owner is called Child
  // any more.
  child->SetName("Renamed");
  EXPECT_EQ(owner.Child, nullptr);
  child->SetName("Child");
  delete child;
  EXPECT_EQ(owner.Child, nullptr);

  // A component of the wrong class for its field keeps its old name.
  auto* notAForm = new TComponent(&owner);
  // The cast for the field fails before the name is stored, so component and field both stay as
  // they were.
  EXPECT_THROW(notAForm->SetName("Form"), rtl::EInvalidCast);
  EXPECT_EQ(notAForm->Name(), "");
  EXPECT_EQ(owner.Form, nullptr);
}

TEST_F(ComponentTest, CheckedConversionRefusesAnotherClass) {
  TComponent plain(nullptr);
  TForm form(nullptr);
  // Null passes as null instead of raising the cast error.
  EXPECT_EQ(As<TCustomForm>(static_cast<TObject*>(nullptr)), nullptr);
  EXPECT_EQ(AsForm(&form), &form);
  EXPECT_EQ(As<TComponent>(&form), &form);
  try {
    AsForm(&plain);
    FAIL() << "a plain component passed as a form";
  } catch (const rtl::EInvalidCast& error) {
    EXPECT_EQ(error.Message(), "Ungültige Typumwandlung");
  }
  EXPECT_TRUE(Is<TWinControl>(&form));
  EXPECT_FALSE(Is<TWinControl>(&plain));
}

TEST_F(ComponentTest, ClassNameIsTheMostDerivedClassWithoutNamespace) {
  TForm form(nullptr);
  TfrmProbe probe(nullptr);
  EXPECT_EQ(form.ClassName(), "TForm");
  EXPECT_EQ(probe.ClassName(), "TfrmProbe");
  // The name comes from the runtime class, so a base reference does not change it.
  EXPECT_EQ(static_cast<TComponent&>(probe).ClassName(), "TfrmProbe");
}

TEST_F(ComponentTest, AssignBetweenUnrelatedClassesIsRefused) {
  TFont font;
  TBrush brush;
  try {
    font.Assign(&brush);
    FAIL() << "a brush was assigned to a font";
  } catch (const rtl::EConvertError& error) {
    // The source class comes first in the message, the target second.
    EXPECT_EQ(error.Message(), "TBrush kann nicht zu TFont zugewiesen werden");
  }
}

} // namespace
} // namespace vcl::test
