#include "OstrelStorageUI/StorageMapModel.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(StorageMapModel, StartsEmpty) {
    StorageMapModel::Dependencies dependencies;
    dependencies.scanExecutor = std::make_shared<ManualExecutor>();
    dependencies.projectionExecutor = std::make_shared<ManualExecutor>();
    StorageMapModel model(dependencies);
    EXPECT_FALSE(model.inventory());
    EXPECT_FALSE(model.isScanning());
    EXPECT_EQ(model.focusID(), 0);
}

} // namespace
} // namespace ostrel
