/*
 * Checks that the process instance and GetDataEngine share one engine, and that SetActive drives
 * its Initialized flag.
 */
#include "engine/base/EngineInstance.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

TEST(EngineInstance, HandleIsTheProcessEngine) {
  EXPECT_EQ(GetEngineInstance().Handle(), &GetDataEngine());
}

TEST(EngineInstance, ActivationInitializesAndResetsTheEngine) {
  // A separate instance keeps these settings off the process engine; they are written before
  // activation, as SetActive requires.
  TTarvelEngineInstance instance;
  instance.Handle()->LargeFileSupport = true;
  instance.LockFileName = "other.lck";
  EXPECT_FALSE(instance.Active());
  instance.SetActive(true);
  EXPECT_TRUE(instance.Active());
  EXPECT_EQ(instance.Handle()->LockFileName, "other.lck");
  EXPECT_EQ(instance.Handle()->MaximumNumRecords, 1000000000);
  instance.SetActive(true);  // no second initialization
  EXPECT_TRUE(instance.Active());
  instance.SetActive(false);
  EXPECT_FALSE(instance.Handle()->Initialized());
}

}  // namespace
}  // namespace tarvel
