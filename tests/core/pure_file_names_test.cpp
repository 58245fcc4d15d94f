// The names of a run's series and collocated files, as the collocation
// pass and the map module's loaders read them.
#include "plixa/pure/file_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace plixa {
namespace {

TEST(FileNames, TheSeriesAndCollocatedFilesOfOneRun) {
    const std::string obs = series_name("ebas_EU", "O3", "20240101-20240131", "daily");
    EXPECT_EQ(data_file_base("run", obs), "run_ebas_EU_O3_20240101-20240131_daily");
    EXPECT_EQ(data_file_base("run", "ifs_" + series_name("EU", "O3", "20240101-20240131", "daily"),
                             kExperimentSeriesWord, "a1"),
              "run_ifs_EU_O3_20240101-20240131_daily_mod_a1");
    EXPECT_EQ(data_file_base("run", "ifs_" + obs, kCollocatedWord, "a1_b2"),
              "run_ifs_ebas_EU_O3_20240101-20240131_daily_collocated_obs_mod_a1_b2");
}

TEST(FileNames, EmptyPartsStay) {
    // No model name: two "_" after the output base; no experiments: a name
    // ending in "_"; an empty kind word still takes its place.
    const std::string obs = series_name("ebas_daily_EU", "NH3", "20181201-20181221", "daily");
    EXPECT_EQ(data_file_base("out/run", "_" + obs, kCollocatedWord, ""),
              "out/run__ebas_daily_EU_NH3_20181201-20181221_daily_collocated_obs_mod_");
    EXPECT_EQ(data_file_base("run", obs, "", "a1"),
              "run_ebas_daily_EU_NH3_20181201-20181221_daily__a1");
}

}  // namespace
}  // namespace plixa
