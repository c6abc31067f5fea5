/*
 * Gives each test its own configuration folder, with helpers that read and write files in it byte
 * for byte.
 */
#pragma once
// A fresh configuration folder per test, named through MARLEVO_CONFIG_DIR and left for
// the code under test to create.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_config_folder.h"

class ConfigFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.emplace(mlv::test::ConfigFolderOptions{.installation = std::nullopt, .subfolder = "MarlevoSync"});
        root_ = folder_->root();
        dir_ = folder_->path();
    }

    void TearDown() override { folder_.reset(); }

    std::filesystem::path file(const std::string& name) const { return dir_ / name; }

    std::string read(const std::string& name) const {
        // A missing file reads as an empty string, since the stream then yields nothing.
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void write(const std::string& name, const std::string& bytes) const {
        // Creates the folder if need be, so a test can plant a file before the code under test has
        // run.
        std::filesystem::create_directories(dir_);
        std::ofstream(file(name), std::ios::binary) << bytes;
    }

    // Optional so that the folder is made in SetUp() and released in TearDown(), not with the
    // fixture object.
    std::optional<mlv::test::TempConfigFolder> folder_;
    std::filesystem::path root_;
    std::filesystem::path dir_;
};
