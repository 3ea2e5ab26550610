// The wizard's own artwork is in its resources: the port and page icons, and
// the printer lists' four 13 x 13 check boxes with black as the transparent
// colour.
#include <gtest/gtest.h>

#include "platform/gui/controls.h"
#include "platform/gui/list_ctrl.h"
#include "support/qt_app.h"
#include "updater/ui/resource.h"

namespace {

TEST(WizardResources, IconsAndCheckBoxesAreThereAndBlackIsMaskedOut) {
  for (UINT id : {IDI_UPDATE, IDI_NETWORK, IDI_USB, IDI_PARALLEL})
    EXPECT_NE(LoadIconResource(id), nullptr) << id;
  CImageList images;
  ASSERT_TRUE(images.Create(13, 13, ILC_COLOR | ILC_MASK, 0, 3));
  int index = 0;
  for (UINT id : {IDB_UNCHECKED, IDB_CHECKED, IDB_CHECKED_LOCKED, IDB_UNCHECKED_LOCKED}) {
    SCOPED_TRACE(id);
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(id));
    EXPECT_EQ(bitmap.Width(), 13);
    EXPECT_EQ(bitmap.Height(), 13);
    ASSERT_EQ(images.Add(&bitmap, RGB(0, 0, 0)), index);
    COLORREF color = 0;
    BOOL clear = FALSE;
    ASSERT_TRUE(images.GetPixel(index, 0, 0, &color, &clear));
    EXPECT_TRUE(clear);  // the black frame around the box
    ASSERT_TRUE(images.GetPixel(index, 1, 1, &color, &clear));
    EXPECT_FALSE(clear);  // the box's border
    ++index;
  }
  // Checked and unchecked differ in the middle; locked boxes are grey.
  COLORREF unchecked = 0;
  COLORREF checked = 0;
  COLORREF locked = 0;
  images.GetPixel(0, 6, 7, &unchecked, nullptr);
  images.GetPixel(1, 6, 7, &checked, nullptr);
  images.GetPixel(3, 2, 2, &locked, nullptr);
  EXPECT_NE(unchecked, checked);
  EXPECT_EQ(GetRValue(locked), GetGValue(locked));
  EXPECT_EQ(GetGValue(locked), GetBValue(locked));
  EXPECT_LT(GetRValue(locked), 255u);
}

}  // namespace
