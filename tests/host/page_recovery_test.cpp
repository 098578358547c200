// What the host does as the page's processes fail, one run of failures at a
// time: renderers are reloaded unless one failed less than ten seconds before,
// the browser process is made again once, other processes need nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "shell/page_recovery.hpp"

namespace orlix::shell {
namespace {

using namespace std::chrono_literals;

struct Step {
    double at_seconds;
    PageFailure failure;
    Recovery expected;
};

struct RecoveryCase {
    const char* name;
    std::vector<Step> steps;
};

class PageRecoveryRuns : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(PageRecoveryRuns, AnswersEachFailure) {
    PageRecovery recovery;
    const auto start = PageRecovery::Clock::time_point{} + 1000h;
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        const auto now = start + std::chrono::duration_cast<PageRecovery::Clock::duration>(
                                     std::chrono::duration<double>(step.at_seconds));
        EXPECT_EQ(recovery.decide(step.failure, now), step.expected) << "step " << i + 1;
    }
}

constexpr auto exited = PageFailure::RendererExited;
constexpr auto unresponsive = PageFailure::RendererUnresponsive;
constexpr auto browser = PageFailure::BrowserExited;
constexpr auto other = PageFailure::OtherProcessExited;

INSTANTIATE_TEST_SUITE_P(
    Table, PageRecoveryRuns,
    ::testing::Values(
        RecoveryCase{"renderer_exits_once", {{0, exited, Recovery::Reload}}},
        RecoveryCase{"renderer_unresponsive_once", {{0, unresponsive, Recovery::Reload}}},
        RecoveryCase{"second_renderer_failure_within_ten_seconds", {{0, exited, Recovery::Reload}, {9.9, exited, Recovery::GiveUp}}},
        RecoveryCase{"exit_then_unresponsive_within_ten_seconds",
                     {{0, exited, Recovery::Reload}, {3, unresponsive, Recovery::GiveUp}}},
        RecoveryCase{"ten_seconds_apart_is_not_within", {{0, exited, Recovery::Reload}, {10, exited, Recovery::Reload}}},
        // The window runs from the latest failure, not from the first.
        RecoveryCase{"failures_spread_out_keep_reloading",
                     {{0, exited, Recovery::Reload}, {12, exited, Recovery::Reload}, {24, unresponsive, Recovery::Reload},
                      {30, exited, Recovery::GiveUp}}},
        RecoveryCase{"other_processes_need_nothing",
                     {{0, other, Recovery::Nothing}, {0.1, other, Recovery::Nothing}, {0.2, other, Recovery::Nothing}}},
        // Nor do they count as a renderer failure.
        RecoveryCase{"other_process_between_renderer_failures",
                     {{0, other, Recovery::Nothing}, {1, exited, Recovery::Reload}, {12, other, Recovery::Nothing},
                      {13, exited, Recovery::Reload}}},
        RecoveryCase{"browser_made_again_once", {{0, browser, Recovery::MakeAgain}, {3600, browser, Recovery::GiveUp}}},
        // The browser process and the renderers are counted apart.
        RecoveryCase{"browser_then_renderer", {{0, browser, Recovery::MakeAgain}, {1, exited, Recovery::Reload}}},
        RecoveryCase{"renderer_then_browser_then_renderer",
                     {{0, exited, Recovery::Reload}, {1, browser, Recovery::MakeAgain}, {2, unresponsive, Recovery::GiveUp}}}),
    [](const ::testing::TestParamInfo<RecoveryCase>& info) { return info.param.name; });

}  // namespace
}  // namespace orlix::shell
