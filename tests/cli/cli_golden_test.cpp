// vexlo convert on every reference conversion: with the options of its case.txt the program must
// write exactly its files and name them with the overlay colour.

#include "cli_support.h"

#include <algorithm>
#include <sstream>

namespace vexlo::testing {
namespace {

// Builds one parameterised test for each subfolder of the golden fixtures, taking the input and
// options from its case.txt and the expected overlay from the last line of its trace.txt. A case
// whose trace ends in "overlay none" must write only the C64 preview PNG and print its line with
// no overlay colour. Every other case writes six outputs that must match the stored files byte for
// byte or pixel for pixel, and prints the overlay colour taken from the trace. Cases are sorted by
// folder name.
struct GoldenCase {
    std::string Name;
    fs::path Folder;
    std::vector<std::string> Arguments; // input and options, as vexlo convert takes them
    std::string LastTraceLine;          // "overlay N" or "overlay none"
};

// Keeps the last non-empty line, so a trailing blank line in trace.txt does not hide the overlay
// line. A missing file gives an empty string.
std::string LastLine(const fs::path& path) {
    std::ifstream file(path);
    std::string line, last;
    while (std::getline(file, line))
        if (!line.empty()) last = line;
    return last;
}

std::vector<GoldenCase> GoldenCases() {
    std::vector<GoldenCase> cases;
    for (const auto& entry : fs::directory_iterator(Fixtures() / "golden")) {
        if (!entry.is_directory()) continue;
        GoldenCase golden{
            entry.path().filename().string(), entry.path(), {}, LastLine(entry.path() / "trace.txt")};
        std::ifstream file(entry.path() / "case.txt");
        for (std::string line; std::getline(file, line);) {
            // The input is placed first wherever its line appears, because the expected stdout
            // takes Arguments.front() as the input.
            if (line.rfind("input: ", 0) == 0) // relative to the golden folder
                golden.Arguments.insert(golden.Arguments.begin(),
                                        (Fixtures() / "golden" / line.substr(7)).lexically_normal().string());
            if (line.rfind("options: ", 0) == 0) {
                // Options are split on whitespace, so no option value can contain a space.
                std::istringstream words(line.substr(9));
                for (std::string word; words >> word;)
                    golden.Arguments.push_back(word);
            }
        }
        cases.push_back(std::move(golden));
    }
    std::sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
    return cases;
}

class CliGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(CliGolden, WritesTheReferenceFiles) {
    const GoldenCase& golden = GetParam();
    // A folder without a case.txt, or with only one of its two lines, yields fewer than two
    // arguments and fails here.
    ASSERT_GE(golden.Arguments.size(), 2u) << "case.txt without input or options";
    ScratchFolder scratch;
    std::vector<std::string> arguments{"convert"};
    arguments.insert(arguments.end(), golden.Arguments.begin(), golden.Arguments.end());

    if (golden.LastTraceLine == "overlay none") { // a "Preview Only" run
        arguments.insert(arguments.end(), {"--png-c64", scratch / "c64.png"});
        const CliRun run = RunVexlo(arguments);
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Out,
                  golden.Arguments.front() + " -> " + (scratch / "c64.png") + "\n"); // no overlay colour
        EXPECT_TRUE(SamePixels(scratch / "c64.png", golden.Folder / "c64.png"));
        // The scratch folder must hold c64.png and nothing else.
        EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path()), fs::directory_iterator()), 1);
        return;
    }

    arguments.insert(arguments.end(),
                     {"-o", scratch / "out.prg", "--raw", scratch / "out.raw", "--png-c64",
                      scratch / "c64.png", "--png-final", scratch / "final.png", "--png-hires",
                      scratch / "hires.png", "--png-overlay", scratch / "overlay.png"});
    const CliRun run = RunVexlo(arguments);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // substr(8) drops "overlay ", so "overlay 6" is printed as "(overlay colour 6)".
    ASSERT_EQ(golden.LastTraceLine.rfind("overlay ", 0), 0u);
    EXPECT_EQ(run.Out, golden.Arguments.front() + " -> " + (scratch / "out.prg") + ", " +
                           (scratch / "out.raw") + ", " + (scratch / "c64.png") + ", " +
                           (scratch / "final.png") + ", " + (scratch / "hires.png") + ", " +
                           (scratch / "overlay.png") + " (overlay colour " + golden.LastTraceLine.substr(8) +
                           ")\n");
    EXPECT_EQ(run.Err, "");
    for (const char* file : {"out.prg", "out.raw"})
        EXPECT_EQ(ReadBytes(scratch.Path() / file), ReadBytes(golden.Folder / file)) << file;
    for (const char* picture : {"c64.png", "final.png", "hires.png", "overlay.png"})
        EXPECT_TRUE(SamePixels(scratch.Path() / picture, golden.Folder / picture));
}

INSTANTIATE_TEST_SUITE_P(Golden, CliGolden, ::testing::ValuesIn(GoldenCases()), [](const auto& info) {
    std::string name = info.param.Name;
    // Test names may hold only letters, digits and underscores, so the dashes in folder names are
    // replaced.
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

} // namespace
} // namespace vexlo::testing
