// The 3-D look follows the modules that asked for it.
#include <gtest/gtest.h>

#include "ctl3d.h"
#include "three_d_look.h"

namespace {

// The look is process-wide state, so the test first checks that it is off and unregisters both
// modules before it ends.
TEST(Ctl3d, LookIsOnWhileARegisteredModuleSubclasses) {
  const HINSTANCE program(WORD(40));
  const HINSTANCE other(WORD(41));
  EXPECT_FALSE(platform::Dialog3DLook());
  EXPECT_FALSE(Ctl3dAutoSubclass(program)) << "subclassing needs a registration first";
  EXPECT_FALSE(platform::Dialog3DLook());

  ASSERT_TRUE(Ctl3dRegister(program));
  ASSERT_TRUE(Ctl3dAutoSubclass(program));
  EXPECT_TRUE(platform::Dialog3DLook());

  // Two modules overlap here, so removing one leaves the subclassed set non-empty and the look on.
  ASSERT_TRUE(Ctl3dRegister(other));
  ASSERT_TRUE(Ctl3dAutoSubclass(other));
  EXPECT_TRUE(Ctl3dUnregister(program));
  EXPECT_TRUE(platform::Dialog3DLook()) << "the other module still has it";
  EXPECT_TRUE(Ctl3dUnregister(other));
  EXPECT_FALSE(platform::Dialog3DLook());
  // The repeated call erases nothing, hence FALSE.
  EXPECT_FALSE(Ctl3dUnregister(other)) << "an unknown module";
}

}  // namespace
