#pragma once
// A fresh configuration folder per test, named through MARLEVO_CONFIG_DIR.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

class ConfigFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "mlv-config-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        dir_ = root_ / "MarlevoSync";
        ::setenv("MARLEVO_CONFIG_DIR", dir_.c_str(), 1);
    }

    void TearDown() override {
        ::unsetenv("MARLEVO_CONFIG_DIR");
        std::filesystem::remove_all(root_);
    }

    std::filesystem::path file(const std::string& name) const { return dir_ / name; }

    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(dir_);
        std::ofstream(file(name), std::ios::binary) << bytes;
    }

    std::filesystem::path root_;
    std::filesystem::path dir_;
};
