// graytop's own options, read as main reads them: the common parser first,
// then what it left for the app.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_options.h"
#include "expected_texts.h"
#include "shell/options.h"
#include "support/args_text.h"
#include "toolkit/theme.h"

namespace {

// Outcome of one simulated command line. The outcome is that of the last stage that ran, and err
// is the stderr text of all stages together, so a test can check that a good command line prints
// nothing and a bad one prints exactly one message.
struct Parsed {
    ParseOutcome outcome = Run;
    AppOptions app;
    CommonOptions common;
    std::string err;
};

// Runs the stages in a fixed order, each only if the one before returned Run: common options, the
// arguments those left over, then the check of both together. The first refusal decides the
// outcome, so its message is not followed by one from a later stage.
Parsed parse(const std::vector<std::string>& args) {
    // One list serves the parser and the help text, and the usage error test compares the whole
    // printed help with graytopHelp. Change these names only together with that text.
    const std::vector<std::string> metrics = {"process_count", "procs_running"};
    // argv[0] is the program's name, as in a real main, so parsing has to start at the second
    // entry. The vector has no closing null pointer; the count passed along marks the end.
    std::vector<const char*> argv{"graytop"};
    // The pointers are borrowed from args, which must stay unchanged until the parsers have
    // returned.
    for (const std::string& a : args) argv.push_back(a.c_str());
    Parsed p;
    // googletest allows one stderr capture at a time, so every path from here must reach
    // GetCapturedStderr below. That is why the stages are guarded by ifs instead of returning
    // early.
    testing::internal::CaptureStderr();
    p.outcome = parse_common_options(int(argv.size()), argv.data(), "graytop", "1.0.0",
                                     app_options_text, app_option_names(), metrics, p.common);
    const std::string help = build_help_text("graytop", app_options_text, metrics);
    // When the common parser has already refused, p.app keeps its default values.
    if (p.outcome == Run) p.outcome = parse_app_options(p.common.extra_args, help, p.app);
    // Needs both structures filled in, so it comes last and sees only command lines that each
    // parser accepted by itself.
    if (p.outcome == Run) p.outcome = check_option_combinations(p.common, p.app, help);
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

// Clears the theme settings that live outside Parsed, in the environment and in a global, so no
// test depends on which ones ran before it.
class AppOptionsTest : public testing::Test {
protected:
    // Runs before each test, not before each row of a test's table: rows of one table share
    // whatever an earlier row left behind.
    void SetUp() override {
        unsetenv("VELLUMTK_THEME");
        toolkit_theme = nullptr;
    }
};

}  // namespace

TEST_F(AppOptionsTest, AcceptedForms) {
    struct Case {
        std::vector<std::string> args;
        // 0 stands for no --refresh at all. A typed 0 is refused, so the two cannot be mixed up.
        double refresh;
        bool hide;
    };
    // The spellings follow strtod: " 1e1", with a leading blank and an exponent, is 10. The tiny
    // values are all positive and so count as valid: even 4.9e-324, the smallest positive double,
    // has to come out as 0.1 and not be refused as zero.
    const std::vector<Case> cases = {
        {{}, 0, false},
        {{"--refresh", "0.3"}, 0.3, false},
        {{"--refresh=2"}, 2, false},
        {{"--refresh", " 1e1"}, 10, false},
        {{"--hide-kernel-threads"}, 0, true},
        {{"--refresh=1", "--hide-kernel-threads", "--refresh", "5"}, 5, true},
        // common options and positional arguments around them change nothing
        {{"pos", "--refresh", "1.5", "--fullscreen", "-x"}, 1.5, false},
        // after --logic the arguments are the app's
        {{"--logic", "--refresh", "4"}, 4, false},
        // a period below a tenth of a second is taken as a tenth
        {{"--refresh", "0.1"}, 0.1, false},
        {{"--refresh", "0.0999"}, 0.1, false},
        {{"--refresh=0.0001"}, 0.1, false},
        {{"--refresh", "1e-9"}, 0.1, false},
        {{"--refresh", "1e-300"}, 0.1, false},
        {{"--refresh", "4.9e-324"}, 0.1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(argsText(c.args));
        Parsed p = parse(c.args);
        ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.err;
        // An exact comparison of doubles is right here, as the parsed text and the literal round
        // to the same nearest value, and a raised period must be 0.1 itself.
        EXPECT_EQ(p.app.refresh_seconds, c.refresh);
        EXPECT_EQ(p.app.hide_kernel_threads, c.hide);
        EXPECT_EQ(p.err, "");
    }
}

// --top takes the entry's rule without its quiet readings: digits, at least
// 1, and a count past the int range means all of them.
TEST_F(AppOptionsTest, TopTakesAWholeNumber) {
    struct Case {
        std::vector<std::string> args;
        // 0 means that no --top was given, which a user cannot type, since --top 0 is a usage
        // error.
        int top;
    } cases[] = {
        {{}, 0},
        {{"--top", "25"}, 25},
        {{"--top=1"}, 1},
        {{"--top", "007"}, 7},
        {{"--top", "2147483647"}, 2147483647},
        {{"--top", "99999999999999999999999999"}, 2147483647},
        {{"--top", "3", "--top=40"}, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(argsText(c.args));
        Parsed p = parse(c.args);
        ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.err;
        // Too many digits are not an error: the 26 nines give 2147483647, the same as typing the
        // largest int itself.
        EXPECT_EQ(p.app.top_n, c.top);
        EXPECT_EQ(p.err, "");
    }
}

TEST_F(AppOptionsTest, FilterAndUser) {
    struct Case {
        std::vector<std::string> args;
        std::string filter;
        // Needed beside the uid because root is uid 0: without the flag, --user root and no --user
        // would both read as 0.
        bool byUser;
        uint32_t uid;
    };
    // The uids expected for names are those of the system the test runs on, so it needs a user
    // nobody with uid 65534, as is usual on Linux.
    const std::vector<Case> cases = {
        {{}, "", false, 0},
        {{"--filter", "ssh"}, "ssh", false, 0},
        {{"--filter=SSH d"}, "SSH d", false, 0},
        {{"--filter="}, "", false, 0},
        // a bare --filter takes the next argument, whatever it looks like
        {{"--filter", "--fullscreen"}, "--fullscreen", false, 0},
        {{"--filter", "a", "--filter", "b"}, "b", false, 0},
        {{"--user", "root"}, "", true, 0},
        {{"--user=nobody"}, "", true, 65534},
        {{"--user", "4242"}, "", true, 4242},  // a uid need not have a name
        {{"--user", "nobody", "--filter", "py"}, "py", true, 65534},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(argsText(c.args));
        Parsed p = parse(c.args);
        ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.err;
        EXPECT_EQ(p.app.filter, c.filter);
        EXPECT_EQ(p.app.by_user, c.byUser);
        EXPECT_EQ(p.app.user_uid, c.uid);
    }
}

// Every AGE text, read as --older-than: the seconds it stands for, or -1
// for a usage error with the one message.
TEST_F(AppOptionsTest, OlderThanTakesADuration) {
    // The largest age, 100000 * 86400 = 8640000000 seconds, does not fit 32 bits, so this test
    // relies on a 64-bit long.
    constexpr long day = 86400;
    struct Case {
        std::string text;
        // -1 can mark a refusal because an accepted age is 0 or more.
        long seconds;
    } cases[] = {
        {"90", 90},
        {"0", 0},
        {"0s", 0},
        {"00", 0},
        {"007", 7},
        {"45m", 45 * 60},
        {"2h30m", 2 * 3600 + 30 * 60},
        {"3d", 3 * day},
        {"1d12h", day + 12 * 3600},
        {"1h90m", 3600 + 90 * 60},
        {"1d2h3m4s", day + 2 * 3600 + 3 * 60 + 4},
        {"1d4s", day + 4},
        {"90s", 90},
        {"0d0h0m0s", 0},
        {"100000d", 100000 * day},
        {"8640000000", 100000 * day},
        {"99999d24h", 100000 * day},
        {"99999d23h59m60s", 100000 * day},
        {"0000000000000000000000001s", 1},
        // refused
        {"", -1},
        {"s", -1},
        {"h30m", -1},
        {"1h30", -1},   // a bare number only as the whole text
        {"30m1h", -1},  // from the largest down
        {"1s1m", -1},
        {"1h1h", -1},  // each unit once
        {"1m1m", -1},
        {"1dh", -1},
        {"1H", -1},  // the units are lower case
        {"1w", -1},
        {"1.5h", -1},
        {"-5", -1},
        {"+5", -1},
        {" 5", -1},
        {"5 ", -1},
        {"1h 30m", -1},
        {"100001d", -1},  // more than 100000 days
        {"8640000001", -1},
        {"100000d1s", -1},
        {"99999d23h59m61s", -1},
        {"99999999999999999999d", -1},
        {"9223372036854775807s", -1},
        {"18446744073709551621s", -1},  // 2^64 + 5: no wrapping round to 5
        {"2400000h1m", -1},
    };
    // The limit applies to the total, not to each part: 99999d23h59m60s is 8639913600 + 82800 +
    // 3540 + 60 = 8640000000 and passes, while 61s at the end is one second too many. Parts may
    // exceed their usual clock range, so 1h90m is 9000 seconds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both spellings must agree for every text. With the empty text, the first passes an empty
        // argument and the second ends at the equals sign.
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"--older-than", c.text}, {"--older-than=" + c.text}}) {
            Parsed p = parse(args);
            if (c.seconds < 0) {
                EXPECT_EQ(p.outcome, ParseOutcome::UsageError);
                EXPECT_EQ(p.err, "error: invalid --older-than '" + c.text +
                                     "' (a duration such as 90, 45m, 2h30m or 3d)\n" +
                                     graytopHelp);
                // A refused text has no age to compare, so only its outcome and message are
                // checked.
                continue;
            }
            ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.err;
            EXPECT_EQ(p.app.older_than, c.seconds);
            EXPECT_EQ(p.app.older_than_text, c.text);
        }
        // A marker that no row expects as its age: if it is still there after a refusal, parse_age
        // wrote nothing to its output.
        long untouched = 12345;
        EXPECT_EQ(parse_age(c.text, untouched), c.seconds >= 0);
        EXPECT_EQ(untouched, c.seconds >= 0 ? c.seconds : 12345);
    }
    long seconds = 0;
    // The explicit length keeps the NUL and the s in the view. Built from the literal alone it
    // would end at the NUL and read as a plain 5, which is valid. No command line argument can
    // hold a NUL, hence the direct call.
    EXPECT_FALSE(parse_age(std::string_view("5\0s", 3), seconds));  // a NUL is no unit
}

TEST_F(AppOptionsTest, PrometheusFile) {
    struct Case {
        std::vector<std::string> args;
        std::string path;
    } cases[] = {
        {{}, ""},
        {{"--prometheus", "/var/lib/prometheus/node-exporter/graytop.prom"},
         "/var/lib/prometheus/node-exporter/graytop.prom"},
        {{"--prometheus=metrics/g.prom"}, "metrics/g.prom"},
        // a bare --prometheus takes the next argument, whatever it looks like
        {{"--prometheus", "--fullscreen"}, "--fullscreen"},
        {{"--prometheus", "a.prom", "--prometheus=b.prom"}, "b.prom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(argsText(c.args));
        Parsed p = parse(c.args);
        ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.err;
        // The path must come back as written, relative or not. Empty can only mean that the option
        // was not given, as an empty file name is refused.
        EXPECT_EQ(p.app.prometheus_path, c.path);
    }
}

TEST_F(AppOptionsTest, OlderThanAndBatchAmongTheOtherOptions) {
    struct Case {
        std::vector<std::string> args;
        bool batch;
        // 0 is both the default and the age given by 0s, so the text is compared as well: it is
        // empty only when no age was given.
        long olderThan;
        std::string text;
    } cases[] = {
        {{}, false, 0, ""},
        {{"--batch"}, true, 0, ""},
        {{"--batch", "--refresh", "2", "--older-than", "3d"}, true, 3 * 86400, "3d"},
        // the last occurrence is read
        {{"--older-than", "1h", "--older-than=2m"}, false, 120, "2m"},
        {{"--older-than", "5", "--filter", "ssh", "--user", "root"}, false, 5, "5"},
        // a window-only option beside --batch is ignored, as it needs no window
        {{"--batch", "--geometry", "800x600", "--theme", "nord"}, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(argsText(c.args));
        Parsed p = parse(c.args);
        ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.err;
        EXPECT_EQ(p.app.batch, c.batch);
        EXPECT_EQ(p.app.older_than, c.olderThan);
        EXPECT_EQ(p.app.older_than_text, c.text);
    }
}

TEST_F(AppOptionsTest, ScaleFactorFromHalfToFour) {
    struct Case {
        std::vector<std::string> args;
        // 0 lies outside the accepted range of 0.5 to 4, so it is free to mean that no factor was
        // given. Both ends of the range are accepted.
        double scale;
    } cases[] = {
        {{}, 0},  // none given: the display's resources decide
        {{"--scale", "2"}, 2},
        {{"--scale=1.5"}, 1.5},
        {{"--scale", "0.5"}, 0.5},
        {{"--scale", "4"}, 4},
        {{"--scale", "3", "--scale=1"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(argsText(c.args));
        Parsed p = parse(c.args);
        ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.err;
        EXPECT_EQ(p.app.scale, c.scale);
    }
}

// --refresh reads its seconds by --interval's rule (strtod's numbers); --scale
// takes a plain decimal number only.
TEST_F(AppOptionsTest, RefreshReadsAsIntervalDoesAndScaleIsPlainDecimal) {
    struct Case {
        const char* text;
        double seconds;  // 0: refused
        // Whether --scale accepts the same text. 0x2, +2, a blank before 2 and 2e0 are all worth
        // 2, well inside its range, so they can only be refused for how they are written.
        bool factor;
    } cases[] = {
        {"2", 2, true},    {"1.5", 1.5, true},  {".5", 0.5, true}, {"0x10", 16, false},
        {"0x2", 2, false}, {"+5", 5, false},    {"+2", 2, false},  {" 2", 2, false},
        {"2e0", 2, false}, {"2junk", 0, false}, {"0", 0, false},   {"-2", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Parsed refresh = parse({"--refresh", c.text});
        // --interval belongs to the common parser and --refresh to the app's, so reading each text
        // through both shows when the two rules drift apart.
        const Parsed interval = parse({"--interval", c.text});
        EXPECT_EQ(refresh.outcome == ParseOutcome::Run, c.seconds > 0) << refresh.err;
        EXPECT_EQ(interval.outcome == ParseOutcome::Run, c.seconds > 0) << interval.err;
        // After a refusal the fields hold no parsed value, so they are compared only for accepted
        // texts.
        if (c.seconds > 0) {
            EXPECT_EQ(refresh.app.refresh_seconds, c.seconds);
            EXPECT_EQ(interval.common.interval_seconds, c.seconds);
        }
        const Parsed scale = parse({"--scale", c.text});
        EXPECT_EQ(scale.outcome == ParseOutcome::Run, c.factor) << scale.err;
    }
}

TEST_F(AppOptionsTest, UsageErrorsCarryTheHelpText) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Starts with the closing quote; each row supplies the opening one. "invalid --refresh '0" +
    // bad gives: invalid --refresh '0' (must be a number > 0).
    const std::string bad = "' (must be a number > 0)";
    // Control bytes in a quoted argument show as question marks, and a long one is cut to 200
    // characters and three dots. The s after the 300 nines is what makes that row invalid, as the
    // digits alone are still a finite double.
    const std::vector<Case> cases = {
        {{"--refresh"}, "--refresh needs seconds"},
        {{"--fullscreen", "--refresh"}, "--refresh needs seconds"},
        {{"--refresh="}, "invalid --refresh '" + bad},
        {{"--refresh", "0"}, "invalid --refresh '0" + bad},
        {{"--refresh", "-1"}, "invalid --refresh '-1" + bad},
        {{"--refresh=5s"}, "invalid --refresh '5s" + bad},
        {{"--refresh", "nan"}, "invalid --refresh 'nan" + bad},
        // a bare --refresh takes the next argument, whatever it looks like
        {{"--refresh", "--fullscreen"}, "invalid --refresh '--fullscreen" + bad},
        {{"--refresh", "--help"}, "invalid --refresh '--help" + bad},
        // the last occurrence is read, but every one must be valid
        {{"--refresh", "0", "--refresh", "1"}, "invalid --refresh '0" + bad},
        {{"--hide-kernel-threads=1"}, "unknown option --hide-kernel-threads=1"},
        {{"--refreshing", "1"}, "unknown option --refreshing"},
        {{"--user", "no-such-user-here"}, "unknown user 'no-such-user-here'"},
        {{"--user="}, "unknown user ''"},
        {{"--user", "99999999999"}, "unknown user '99999999999'"},
        {{"--user", "x\x1b[2J"}, "unknown user 'x?[2J'"},
        {{"--user"}, "--user needs a name"},
        {{"--top"}, "--top needs a number"},
        {{"--top", "0"}, "invalid --top '0' (must be a whole number >= 1)"},
        {{"--top="}, "invalid --top '' (must be a whole number >= 1)"},
        {{"--top", "-3"}, "invalid --top '-3' (must be a whole number >= 1)"},
        {{"--top", "1e2"}, "invalid --top '1e2' (must be a whole number >= 1)"},
        {{"--top=3x"}, "invalid --top '3x' (must be a whole number >= 1)"},
        {{"--top", " 5"}, "invalid --top ' 5' (must be a whole number >= 1)"},
        {{"--top", "7\x1b"}, "invalid --top '7?' (must be a whole number >= 1)"},
        {{"--filter"}, "--filter needs a text"},
        {{"--older-than"}, "invalid --older-than '' (a duration such as 90, 45m, 2h30m or 3d)"},
        {{"--older-than", "2h\x1b[2J"},
         "invalid --older-than '2h?[2J' (a duration such as 90, 45m, 2h30m or 3d)"},
        {{"--batch=1"}, "unknown option --batch=1"},
        {{"--batch", "--screenshot", "/tmp/x.png"},
         "--batch and --screenshot cannot be combined"},
        {{"--screenshot=/tmp/x.png", "--refresh", "1", "--batch"},
         "--batch and --screenshot cannot be combined"},
        {{"--prometheus"}, "--prometheus needs a file"},
        {{"--prometheus="}, "--prometheus needs a file"},
        {{"--scale"}, "--scale needs a factor"},
        {{"--scale", "0.49"}, "invalid --scale '0.49' (must be a number from 0.5 to 4)"},
        {{"--scale=4.01"}, "invalid --scale '4.01' (must be a number from 0.5 to 4)"},
        {{"--scale", "2x"}, "invalid --scale '2x' (must be a number from 0.5 to 4)"},
        {{"--scale="}, "invalid --scale '' (must be a number from 0.5 to 4)"},
        {{"--scale", "nan"}, "invalid --scale 'nan' (must be a number from 0.5 to 4)"},
        // an outside text is quoted through the terminal-safe rule
        {{"--refresh=1\x1b[2J\x9b"}, "invalid --refresh '1?[2J?" + bad},
        {{"--refresh", std::string(300, '9') + "s"},
         "invalid --refresh '" + std::string(200, '9') + "..." + bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(argsText(c.args));
        Parsed p = parse(c.args);
        EXPECT_EQ(p.outcome, ParseOutcome::UsageError);
        // Comparing the whole of stderr also proves that there is one message only, with the full
        // help right after it.
        EXPECT_EQ(p.err, "error: " + c.message + "\n" + graytopHelp);
    }
}
