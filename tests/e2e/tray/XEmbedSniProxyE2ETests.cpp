// The real program beside Plasma's xembedsniproxy (tools/with-tray-panel
// --host xembedsniproxy): the proxy is the display's XEmbed tray and makes an
// item for kded5's watcher of each icon embedded in it, titled with the
// window's class and without a tip. The program, hidden, ends up as its own
// item with its own title, tip and menu, and nothing of the proxy's is left
// of it.

#include "TrayDesktop.h"

#include <gtest/gtest.h>

#include <iostream>
#include <regex>

namespace uhr::e2e {
namespace {

class XEmbedSniProxyE2E : public TPanelDesktopTest {
protected:
  void SetUp() override {
    TPanelDesktopTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(SniHost(), "xembedsniproxy") << "these tests need tools/with-tray-panel --host xembedsniproxy";
  }
};

TEST_F(XEmbedSniProxyE2E, TheHiddenProgramIsItsOwnItemWithItsTitleAndTip) {
  ClickAusblenden();
  // The one item the watcher lists is the program's, and no icon of it is
  // embedded (a proxy's item of the embedded icon belongs to the proxy).
  std::string item;
  std::vector<std::string> items;
  EXPECT_TRUE(WaitFor([&] {
    items = RegisteredItems();
    item = ItemOf(Uhr.Pid());
    return items.size() == 1 && !item.empty() && EmbeddedIcons(Uhr.Pid()).empty() && !Mapped(Window);
  })) << "the watcher lists "
      << items.size() << " items, the program's is \"" << item << "\"";
  ASSERT_FALSE(item.empty());
  EXPECT_EQ(ItemProperty(item, "Title"), "(<'Uhr'>,)\n");
  std::string tip;
  EXPECT_TRUE(WaitFor([&] {
    tip = ItemProperty(item, "ToolTip");
    return std::regex_search(tip, std::regex(R"('\w+ \d\d\. \w+ \d{4} - \d\d:\d\d:\d\d')"));
  })) << "the item has no tip of the program's: "
      << tip;
  std::cout << "tip: " << tip;

  // The program's menu at the item's ContextMenu, and "Anzeigen" there.
  ASSERT_TRUE(CallItem(item, "ContextMenu", 500, 300));
  const std::optional<TWindowInfo> menu = WaitForMenu(Window);
  ASSERT_TRUE(menu) << "no menu on ContextMenu";
  ChooseMenuItem(*menu, 0);
  EXPECT_TRUE(WaitFor([&] { return Mapped(Window); })) << "the window did not come back";
  EXPECT_TRUE(WaitFor([&] { return RegisteredItems().empty(); })) << "an item stayed";
}

} // namespace
} // namespace uhr::e2e
