// The common option parser, run in process with captured standard streams;
// cases whose answer depends on the environment's first read of the render
// mode run the options_probe helper as a fresh process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/app_options.h"
#include "expected_texts.h"
#include "shell/options.h"
#include "shell/themes.h"
#include "support/args_text.h"
#include "support/child.h"
#include "toolkit/settings.h"

namespace {

// Sets or unsets one environment variable and restores it afterwards.
class ScopedEnv {
public:
    // Keeps only the pointer to the name, so the name must outlive the object; the callers here
    // pass string literals. A null value means the variable is unset for the lifetime of the
    // object, which is not the same as setting it to "".
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before anything is changed, because setenv and unsetenv may
        // invalidate the pointer that getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Objects undo themselves in reverse order of construction, so one made inside a test body
    // first restores what the fixture had set up, and the fixture's own then restore what the
    // process started with.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, at a moment when another value may be in
    // force.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    // Empty when the variable did not exist, so the destructor can tell "unset" from "set to an
    // empty string".
    std::optional<std::string> old_;
};

// What one run of the parser left behind: its verdict, the filled record and the text it wrote to
// each stream. Tests compare all four, since an outcome fixes which stream may carry text.
struct Parsed {
    ParseOutcome outcome = ParseOutcome::Run;
    CommonOptions options;
    std::string out;
    std::string err;
};

// The facts about a program that the parser is told, so that a test can stand in for any member of
// the family without its code.
struct App {
    const char* name;
    const char* optionsText;
    // An entry ending in "=" accepts any argument that begins with it; one without must match the
    // whole argument. Listing both forms of a name also lets the bare form take the next argument.
    std::vector<std::string> optionNames;
    // The last columns of the CSV header. An empty list means that the app cannot log, and
    // --logging and --interval are then refused.
    std::vector<std::string> metricNames;
};

const App graytopApp{
    "graytop", app_options_text, app_option_names(), {"process_count", "procs_running"}};
// A member of the family that cannot log and has options of its own.
const App pagerApp{"pager", "app options: --pages, --filter=WORD", {"--pages", "--filter="}, {}};

// Runs the parser on a command line built from the app's name and args. The vector holds pointers
// into args, which stays alive for the whole call, and it has no closing null pointer, so the
// count is the only end mark the parser gets.
Parsed parse(const std::vector<std::string>& args, const App& app = graytopApp) {
    std::vector<const char*> argv{app.name};
    for (const std::string& a : args) argv.push_back(a.c_str());
    Parsed p;
    // Only one capture per stream can be open at a time, so both are opened here and both are
    // closed by the reads below before the function returns; that lets a test call parse again and
    // again.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    p.outcome =
        parse_common_options(static_cast<int>(argv.size()), argv.data(), app.name, "1.0.0",
                             app.optionsText, app.optionNames, app.metricNames, p.options);
    // The capture works on the file descriptor, beneath stdio's buffer, so buffered text has to be
    // pushed out before it is read back.
    std::fflush(stdout);
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

// No theme from outside the test, and no theme left over from a previous one.
class Options : public testing::Test {
protected:
    // The parser stores the chosen theme in this global, which outlives a test when several run in
    // one process.
    void SetUp() override { toolkit_theme = nullptr; }
    // A fresh fixture is built for each test, so the variable is gone before SetUp runs and comes
    // back after the body has ended. Without this a theme set in the developer's shell would
    // change the results, as the parser falls back to it.
    ScopedEnv theme_{"VELLUMTK_THEME", nullptr};
    ScopedEnv rounded_{"VELLUMTK_ROUNDED", nullptr};
};

}  // namespace

// The starting point the tables below rely on: a size of 0x0, an interval of 5 seconds, empty
// strings and no theme stand for options that were not given, and a plain run prints nothing.
TEST_F(Options, NoArgumentsRunWithTheDefaults) {
    Parsed p = parse({});
    EXPECT_EQ(p.outcome, ParseOutcome::Run);
    EXPECT_EQ(p.options.theme, nullptr);
    EXPECT_EQ(p.options.width, 0);
    EXPECT_EQ(p.options.height, 0);
    EXPECT_FALSE(p.options.fullscreen);
    EXPECT_EQ(p.options.screenshot_path, "");
    EXPECT_EQ(p.options.verbosity, 0);
    EXPECT_EQ(p.options.log_path, "");
    EXPECT_EQ(p.options.interval_seconds, 5.0);
    EXPECT_EQ(p.options.render_mode, "");
    EXPECT_FALSE(p.options.prerender);
    EXPECT_TRUE(p.options.extra_args.empty());
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");
}

TEST_F(Options, AcceptedArgumentsFillTheRecord) {
    struct Case {
        // The member defaults equal the parser's own, so a row names only the fields its arguments
        // change, and the checks below also prove that the other fields were left alone.
        std::vector<std::string> args{};
        int width = 0, height = 0;
        bool fullscreen = false;
        std::string screenshot{};
        // Each of the two switches sets the value instead of adding to it: --verbose then --quiet
        // gives -1, where a sum would give 0.
        int verbosity = 0;
        std::string log{};
        double interval = 5.0;
        std::string renderMode{};
        bool prerender = false;
        std::vector<std::string> extra{};
    };
    // clang-format off
    const std::vector<Case> cases = {
        {.args = {"--geometry", "200x150"}, .width = 200, .height = 150},
        {.args = {"--geometry=7680x4320"}, .width = 7680, .height = 4320},
        // what "%dx%d" lets through: blanks before a number, a sign
        {.args = {"--geometry", " +800x 600"}, .width = 800, .height = 600},
        {.args = {"--geometry=0000000000000800x600"}, .width = 800, .height = 600},
        {.args = {"--geometry", "300x200", "--geometry=400x300"}, .width = 400, .height = 300},
        {.args = {"--fullscreen", "--geometry", "640x480"}, .width = 640, .height = 480,
         .fullscreen = true},
        {.args = {"--screenshot", "shot.png"}, .screenshot = "shot.png"},
        {.args = {"--screenshot=out/a b.png"}, .screenshot = "out/a b.png"},
        {.args = {"--verbose", "--quiet"}, .verbosity = -1},
        {.args = {"--quiet", "--verbose"}, .verbosity = 1},
        {.args = {"--logging", "log.csv", "--interval", "0.5"}, .log = "log.csv", .interval = 0.5},
        {.args = {"--logging=a=b.csv", "--interval=2"}, .log = "a=b.csv", .interval = 2.0},
        // a bare option takes the next argument whatever it looks like
        {.args = {"--logging", "--verbose"}, .log = "--verbose"},
        {.args = {"--interval", " 1e1"}, .interval = 10.0},
        {.args = {"--render-mode", "prerender"}, .renderMode = "prerender"},
        {.args = {"--render-mode=immediate", "--prerender"}, .renderMode = "immediate",
         .prerender = true},
        {.args = {"foo", "-x", "-", "--fullscreen", "bar"}, .fullscreen = true,
         .extra = {"foo", "-x", "-", "bar"}},
        // everything from --logic on belongs to the app, unexamined
        {.args = {"--logic", "--help"}, .extra = {"--logic", "--help"}},
        {.args = {"one", "--logic", "--bogus", "--theme", "Nord", "--geometry=1x1"},
         .extra = {"one", "--logic", "--bogus", "--theme", "Nord", "--geometry=1x1"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(argsText(c.args));
        Parsed p = parse(c.args);
        // Stops at the first row that does not run, because the record is only worth comparing
        // after a successful parse.
        ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.err;
        EXPECT_EQ(p.options.width, c.width);
        EXPECT_EQ(p.options.height, c.height);
        EXPECT_EQ(p.options.fullscreen, c.fullscreen);
        EXPECT_EQ(p.options.screenshot_path, c.screenshot);
        EXPECT_EQ(p.options.verbosity, c.verbosity);
        EXPECT_EQ(p.options.log_path, c.log);
        // Exact comparison is fine here: 0.5, 2, 5 and 10 all have exact binary forms.
        EXPECT_EQ(p.options.interval_seconds, c.interval);
        EXPECT_EQ(p.options.render_mode, c.renderMode);
        EXPECT_EQ(p.options.prerender, c.prerender);
        // Arguments left for the app keep their order while the common options among them are
        // taken out: foo -x - --fullscreen bar leaves foo -x - bar.
        EXPECT_EQ(p.options.extra_args, c.extra);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err, "");
    }
}

TEST_F(Options, UsageErrorsReportTheMessageAndTheHelp) {
    struct Case {
        std::vector<std::string> args;
        // The text between the "error: " prefix and the help, both of which are added in the loop.
        std::string message;
    };
    // Starts with the closing quote, since each row supplies the opening quote and the argument:
    // '199x150 followed by this reads '199x150' (want WxH, 200x150..7680x4320).
    const std::string badGeometry = "' (want WxH, 200x150..7680x4320)";
    // The size rows sit one step outside each limit; the limits themselves are accepted in the
    // table above. The huge numbers are picked to wrap onto good sizes: 4294968096 is 2^32 + 800,
    // 4294967896 is 2^32 + 600, and -18446744073709550816 is 800 modulo 2^64. A parser that let
    // them wrap would accept 800x600, so a pass shows that the range is checked on the real value.
    // 2147483648 is the first number past a 32-bit int.
    const std::vector<Case> cases = {
        {{"--geometry"}, "--geometry needs WxH"},
        {{"--geometry", "199x150"}, "invalid --geometry '199x150" + badGeometry},
        {{"--geometry", "7681x600"}, "invalid --geometry '7681x600" + badGeometry},
        {{"--geometry", "800x149"}, "invalid --geometry '800x149" + badGeometry},
        {{"--geometry", "800x4321"}, "invalid --geometry '800x4321" + badGeometry},
        {{"--geometry", "-800x600"}, "invalid --geometry '-800x600" + badGeometry},
        {{"--geometry", "800x600x"}, "invalid --geometry '800x600x" + badGeometry},
        {{"--geometry", "800x600 "}, "invalid --geometry '800x600 " + badGeometry},
        {{"--geometry", "800 x600"}, "invalid --geometry '800 x600" + badGeometry},
        {{"--geometry", "800X600"}, "invalid --geometry '800X600" + badGeometry},
        {{"--geometry", "800x"}, "invalid --geometry '800x" + badGeometry},
        {{"--geometry="}, "invalid --geometry '" + badGeometry},
        {{"--geometry", "--fullscreen"}, "invalid --geometry '--fullscreen" + badGeometry},
        // numbers beyond the int range are refused, not wrapped into range
        {{"--geometry", "4294968096x600"}, "invalid --geometry '4294968096x600" + badGeometry},
        {{"--geometry=800x4294967896"}, "invalid --geometry '800x4294967896" + badGeometry},
        {{"--geometry", "2147483648x600"}, "invalid --geometry '2147483648x600" + badGeometry},
        {{"--geometry", "-18446744073709550816x600"},
         "invalid --geometry '-18446744073709550816x600" + badGeometry},
        {{"--screenshot"}, "--screenshot needs a file"},
        {{"--screenshot="}, "--screenshot needs a file"},
        {{"--logging"}, "--logging needs a file"},
        {{"--logging="}, "--logging needs a file"},
        {{"--interval"}, "--interval needs seconds"},
        {{"--interval", "0"}, "invalid --interval '0' (must be a number > 0)"},
        {{"--interval", "-1"}, "invalid --interval '-1' (must be a number > 0)"},
        {{"--interval", "5s"}, "invalid --interval '5s' (must be a number > 0)"},
        {{"--interval", "nan"}, "invalid --interval 'nan' (must be a number > 0)"},
        {{"--interval="}, "invalid --interval '' (must be a number > 0)"},
        {{"--render-mode"}, "--render-mode needs immediate|dirty|retained"},
        {{"--render-mode="}, "--render-mode needs immediate|dirty|retained"},
        {{"--render-mode", "Retained"},
         "invalid --render-mode 'Retained' (want immediate|dirty|retained)"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"--"}, "unknown option --"},
        {{"--themes"}, "unknown option --themes"},
        {{"--geometryx=800x600"}, "unknown option --geometryx=800x600"},
        // the parse stops at the first error, so a later --help is not seen
        {{"--bogus", "--help"}, "unknown option --bogus"},
        {{"--fullscreen", "--interval", "0", "--bogus"},
         "invalid --interval '0' (must be a number > 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(argsText(c.args));
        Parsed p = parse(c.args);
        EXPECT_EQ(p.outcome, ParseOutcome::UsageError);
        // The whole of standard error is compared, so the message must appear once, with the full
        // help straight after it.
        EXPECT_EQ(p.err, "error: " + c.message + "\n" + graytopHelp);
        EXPECT_EQ(p.out, "");
    }
}

// Texts from outside reach the terminal only through the safe rule, and at
// most 200 bytes of them; ordinary ones stay as they are (the tables above).
TEST_F(Options, OutsideTextsInMessagesAreMadeSafeAndCut) {
    // Holds an escape byte, a bell and a lone 0x9b, which is no valid UTF-8 by itself. Each of the
    // three turns into one question mark, while the printable [31m between them stays, as the next
    // string shows.
    const std::string hostile = "nord\x1b[31mX\a\x9b";
    const std::string shown = "nord?[31mX??";
    const std::string huge(100000, 'n');
    // The limit counts the bytes of the quoted text, not of the whole message. For an unknown
    // option the two leading dashes belong to that text, so only 198 letters follow them before
    // the dots; hence the substr(0, 198) in the table.
    const std::string cut = std::string(200, 'n') + "...";
    struct Case {
        // The pointers refer to the strings declared above, which must therefore outlive the
        // table.
        const char* env;  // VELLUMTK_THEME, or null
        std::vector<std::string> args;
        std::string err;
    };
    const std::string help = graytopHelp;
    // clang-format off
    const std::vector<Case> cases = {
        {hostile.c_str(), {}, "error: unknown theme '" + shown + "'\n" + themeList},
        {huge.c_str(), {}, "error: unknown theme '" + cut + "'\n" + themeList},
        {nullptr, {"--theme=" + hostile}, "error: unknown theme '" + shown + "'\n" + themeList},
        {nullptr, {"--theme", huge}, "error: unknown theme '" + cut + "'\n" + themeList},
        {nullptr, {"--" + hostile}, "error: unknown option --" + shown + "\n" + help},
        {nullptr, {"--" + huge}, "error: unknown option --" + cut.substr(0, 198) + "...\n" + help},
        {nullptr, {"--geometry=" + hostile},
         "error: invalid --geometry '" + shown + "' (want WxH, 200x150..7680x4320)\n" + help},
        {nullptr, {"--render-mode=" + huge},
         "error: invalid --render-mode '" + cut + "' (want immediate|dirty|retained)\n" + help},
        {nullptr, {"--interval=" + hostile},
         "error: invalid --interval '" + shown + "' (must be a number > 0)\n" + help},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Cut short so that a failure does not print an argument of 100000 letters.
        SCOPED_TRACE(argsText(c.args).substr(0, 60));
        ScopedEnv env("VELLUMTK_THEME", c.env);
        Parsed p = parse(c.args);
        EXPECT_EQ(p.outcome, ParseOutcome::UsageError);
        EXPECT_EQ(p.err, c.err);
    }
}

// Whichever of these options comes first decides, and nothing after it is examined: --help --bogus
// raises no error, a trailing --geometry without its value goes unnoticed, and --version --help
// prints only the version.
TEST_F(Options, HelpAndVersionEndTheRunOnStandardOutput) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"--help"}, graytopHelp},
        {{"-h"}, graytopHelp},
        {{"--help", "--bogus"}, graytopHelp},
        {{"--fullscreen", "-h", "--geometry"}, graytopHelp},
        {{"--version"}, "graytop 1.0.0\n"},
        {{"--version", "--help"}, "graytop 1.0.0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(argsText(c.args));
        Parsed p = parse(c.args);
        EXPECT_EQ(p.outcome, ParseOutcome::Done);
        EXPECT_EQ(p.out, c.out);
        EXPECT_EQ(p.err, "");
    }
}

TEST_F(Options, AppWithoutMetricsHasNoLogging) {
    // The two logging lines of the ordinary help give way to a note. COMMON_OPTION_LINES is a
    // string literal that the compiler joins with its neighbours, so no operator stands around it.
    const std::string help =
        "usage: pager [common options] [app options]\n"
        "app options: --pages, --filter=WORD\n"
        "common options:\n" COMMON_OPTION_LINES
        "  --logging/--interval   not supported by this app: one-shot file/content\n"
        "operation, no sampled state (see README)\n";
    EXPECT_EQ(parse({"--help"}, pagerApp).out, help);

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {{"--logging", "log.csv"}, "--logging not supported by this app"},
        {{"--logging="}, "--logging not supported by this app"},
        {{"--interval", "2"}, "--interval not supported by this app (logging is N/A, see README)"},
        {{"--interval"}, "--interval not supported by this app (logging is N/A, see README)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(argsText(c.args));
        Parsed p = parse(c.args, pagerApp);
        EXPECT_EQ(p.outcome, ParseOutcome::UsageError);
        EXPECT_EQ(p.err, "error: " + c.message + "\n" + help);
    }
}

TEST_F(Options, HelpWithoutAppOptionsTextSkipsItsLine) {
    // With an empty options text the "common options:" line must follow the usage line directly,
    // with no blank line in between. The single metric "rows" ends up as the last column of the
    // CSV header.
    std::string help = build_help_text("bare", "", {"rows"});
    EXPECT_TRUE(
        help.starts_with("usage: bare [common options] [app options]\n"
                         "common options:\n  --help "))
        << help;
    // The searched text runs on into the next option's line, which proves that nothing follows the
    // column list.
    EXPECT_NE(help.find("  --logging FILE.csv     CSV log (append; header "
                        "timestamp,app,event,rows)\n  --interval SECONDS"),
              std::string::npos)
        << help;
}

// Shows both matching rules on pager's two entries. "--pages" is whole, so --pages=3 is refused;
// "--filter=" is a prefix, so --filter= passes with nothing behind it, while --filter and
// --filterabc lack the "=" and fail.
TEST_F(Options, AppOptionNamesMatchExactlyOrByTheirPrefix) {
    struct Case {
        std::string arg;
        bool accepted;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"--pages", true},        {"--pages=3", false},   {"--page", false},
        {"--filter=abc", true},   {"--filter=", true},    {"--filter", false},
        {"--filterabc", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        // The leading plain argument shows that an accepted option is passed on beside it, in
        // order and with its text unchanged.
        Parsed p = parse({"pos", c.arg}, pagerApp);
        if (c.accepted) {
            EXPECT_EQ(p.outcome, ParseOutcome::Run) << p.err;
            EXPECT_EQ(p.options.extra_args, (std::vector<std::string>{"pos", c.arg}));
        } else {
            EXPECT_EQ(p.outcome, ParseOutcome::UsageError);
            // Only the first line is compared, since the help of pager follows it.
            EXPECT_EQ(p.err.substr(0, p.err.find('\n')), "error: unknown option " + c.arg);
        }
    }
}

TEST_F(Options, BareAppOptionWithAnEqualsFormTakesTheNextArgument) {
    // "--limit" is listed in both forms and so takes a value; "--fast" has only the bare form and
    // takes none.
    const App sorter{"sorter", "", {"--limit", "--limit=", "--fast"}, {}};
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> extra;
    };
    // The --bogus row would be a usage error if the value were examined. A closing --limit with
    // nothing after it is passed on without an error. After --fast, by contrast, --fullscreen is
    // parsed as the common option and so disappears from the app's list.
    const std::vector<Case> cases = {
        {{"--limit", "5", "x"}, {"--limit", "5", "x"}},
        {{"--limit=5", "x"}, {"--limit=5", "x"}},
        // whatever it looks like, as for the common options
        {{"--limit", "--fullscreen"}, {"--limit", "--fullscreen"}},
        {{"--limit", "--bogus"}, {"--limit", "--bogus"}},
        {{"--limit"}, {"--limit"}},
        // an option without an "=" form takes nothing
        {{"--fast", "9"}, {"--fast", "9"}},
        {{"--fast", "--fullscreen"}, {"--fast"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(argsText(c.args));
        Parsed p = parse(c.args, sorter);
        ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.err;
        EXPECT_EQ(p.options.extra_args, c.extra);
    }
    // The lists above show where the argument went; these two show whether it also acted, which it
    // must not do when it was taken as a value.
    EXPECT_FALSE(parse({"--limit", "--fullscreen"}, sorter).options.fullscreen);
    EXPECT_TRUE(parse({"--fast", "--fullscreen"}, sorter).options.fullscreen);
}

// The index tells the caller's loop how far the option reached. The "=" form splits at the first
// "=" and leaves the index alone, so --x=a=b gives a=b; the bare form reads the next argument and
// moves the index onto it, here from 2 to 3.
TEST_F(Options, TakeOptionValue) {
    const char* argv[] = {"app", "--x=a=b", "--y", "next", "--z="};
    int index = 1;
    std::string value;
    ASSERT_TRUE(take_option_value(argv[1], index, 5, argv, value));
    EXPECT_EQ(value, "a=b");
    EXPECT_EQ(index, 1);
    index = 2;
    ASSERT_TRUE(take_option_value(argv[2], index, 5, argv, value));
    EXPECT_EQ(value, "next");
    EXPECT_EQ(index, 3);
    // An empty value after "=" still counts as a value, so options that cannot do with an empty
    // one, such as --screenshot, have to refuse it themselves.
    index = 4;
    ASSERT_TRUE(take_option_value(argv[4], index, 5, argv, value));
    EXPECT_EQ(value, "");
    EXPECT_EQ(index, 4);
    // With a count of 3 the option at index 2 is the last argument, so "next" is out of bounds
    // although it is present in the array. The call fails and leaves the index where it was.
    index = 2;
    EXPECT_FALSE(take_option_value(argv[2], index, 3, argv, value));
    EXPECT_EQ(index, 2);
}

TEST_F(Options, ThemeOptionSelectsOrLists) {
    // The position in the table is confirmed by name first, so a reordered table fails here and
    // not in the pointer comparisons below.
    const Theme* nord = &builtin_themes[6];
    ASSERT_STREQ(nord->name, "nord");
    for (const auto& args :
         {std::vector<std::string>{"--theme", "nord"}, std::vector<std::string>{"--theme=nord"},
          std::vector<std::string>{"--theme", "dracula", "--theme=nord"}}) {
        SCOPED_TRACE(argsText(args));
        // The previous round left nord in the global, which would let the check below pass even if
        // the parser had not set it.
        toolkit_theme = nullptr;
        Parsed p = parse(args);
        EXPECT_EQ(p.outcome, ParseOutcome::Run);
        // Compared by address: the record and the global both point at the entry in the built-in
        // table, not at a copy.
        EXPECT_EQ(p.options.theme, nord);
        EXPECT_EQ(toolkit_theme, nord);
    }

    // A bare --theme without a name lists the themes and nothing after it is examined.
    for (const auto& args : {std::vector<std::string>{"--theme"},
                             std::vector<std::string>{"--fullscreen", "--theme", "--bogus"}}) {
        // Unlike --logging, --theme does not swallow an argument such as --bogus; it counts as
        // having no name. A single dash is different: the next test has -x taken as a name.
        SCOPED_TRACE(argsText(args));
        Parsed p = parse(args);
        EXPECT_EQ(p.outcome, ParseOutcome::Done);
        EXPECT_EQ(p.out, themeList);
        EXPECT_EQ(p.err, "");
    }
}

TEST_F(Options, UnknownThemeListsThemesOnStandardErrorWithoutHelp) {
    struct Case {
        std::vector<std::string> args;
        std::string name;
    };
    // Names must match exactly, so neither a capital nor a trailing blank is forgiven. The empty
    // name in --theme= is an unknown theme and ends in an error, whereas a bare --theme lists the
    // themes and ends well.
    const std::vector<Case> cases = {
        {{"--theme", "Nord"}, "Nord"},
        {{"--theme="}, ""},
        {{"--theme", "-x"}, "-x"},
        {{"--theme=nord", "--theme", "nord "}, "nord "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(argsText(c.args));
        Parsed p = parse(c.args);
        EXPECT_EQ(p.outcome, ParseOutcome::UsageError);
        EXPECT_EQ(p.err, "error: unknown theme '" + c.name + "'\n" + themeList);
        EXPECT_EQ(p.out, "");
        // In the last row a known theme came first, yet the record still ends up without one.
        EXPECT_EQ(p.options.theme, nullptr);
    }
}

TEST_F(Options, ThemeFromTheEnvironmentUnlessTheCommandLineNamesOne) {
    struct Case {
        // Never null in this table, because the trace and the expected message both append it to a
        // string. An empty value behaves as if the variable were unset.
        const char* env;
        std::vector<std::string> args;
        ParseOutcome outcome;
        const char* theme;  // expected name, or null for none
    };
    const std::vector<Case> cases = {
        {"nord", {}, ParseOutcome::Run, "nord"},
        {"nord", {"--theme", "dracula"}, ParseOutcome::Run, "dracula"},
        {"", {}, ParseOutcome::Run, nullptr},
        // the variable is only read when the command line chose no theme
        {"bogus", {"--theme=github-light"}, ParseOutcome::Run, "github-light"},
        {"bogus", {"--help"}, ParseOutcome::Done, nullptr},
        {"bogus", {}, ParseOutcome::UsageError, nullptr},
        {"NORD", {"--fullscreen"}, ParseOutcome::UsageError, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("VELLUMTK_THEME=") + c.env + " " + argsText(c.args));
        ScopedEnv env("VELLUMTK_THEME", c.env);
        // Without this the row with the empty variable would still see dracula from the row before
        // it.
        toolkit_theme = nullptr;
        Parsed p = parse(c.args);
        ASSERT_EQ(p.outcome, c.outcome) << p.err;
        if (c.outcome == ParseOutcome::UsageError) {
            EXPECT_EQ(p.err, std::string("error: unknown theme '") + c.env + "'\n" + themeList);
            continue;
        }
        EXPECT_EQ(p.err, "");
        // Help ends the run before the theme is looked up, which is why a bad name in the variable
        // raises no error there; no theme is left to check.
        if (c.outcome != ParseOutcome::Run) continue;
        if (c.theme == nullptr) {
            EXPECT_EQ(p.options.theme, nullptr);
            EXPECT_EQ(toolkit_theme, nullptr);
        } else {
            ASSERT_NE(p.options.theme, nullptr);
            EXPECT_STREQ(p.options.theme->name, c.theme);
            EXPECT_EQ(toolkit_theme, p.options.theme);
        }
    }
}

TEST_F(Options, RenderModeOptionsOverrideTheSetting) {
    struct Case {
        std::vector<std::string> args;
        RenderMode before;
        RenderMode after;
    };
    // In the rows with an option the starting mode differs from the expected one, so an ignored
    // option cannot pass. "prerender" is another name for retained, and --prerender wins over
    // --render-mode in either order.
    const std::vector<Case> cases = {
        {{}, RenderMode::immediate, RenderMode::immediate},  // no option: left alone
        {{}, RenderMode::dirty, RenderMode::dirty},
        {{"--render-mode", "dirty"}, RenderMode::retained, RenderMode::dirty},
        {{"--render-mode=immediate"}, RenderMode::retained, RenderMode::immediate},
        {{"--render-mode", "retained"}, RenderMode::dirty, RenderMode::retained},
        {{"--render-mode", "prerender"}, RenderMode::immediate, RenderMode::retained},
        {{"--render-mode", "immediate", "--prerender"}, RenderMode::dirty, RenderMode::retained},
        {{"--prerender", "--render-mode=dirty"}, RenderMode::immediate, RenderMode::retained},
        {{"--prerender"}, RenderMode::immediate, RenderMode::retained},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(argsText(c.args));
        // renderMode() gives access to the setting itself, shared by the whole process, so every
        // row has to put its own starting value in place.
        renderMode() = c.before;
        ASSERT_EQ(parse(c.args).outcome, ParseOutcome::Run);
        EXPECT_EQ(renderMode(), c.after);
    }
    // An error ends the parse before the setting is touched.
    renderMode() = RenderMode::immediate;
    // The valid --render-mode stands before the bad option, so the setting may only be written
    // once the whole command line has been accepted.
    EXPECT_EQ(parse({"--render-mode", "dirty", "--bogus"}).outcome, ParseOutcome::UsageError);
    EXPECT_EQ(renderMode(), RenderMode::immediate);
}

// In a fresh process the first read of the render mode takes the environment,
// and the command line then overrides it; the rounded look follows the final
// theme, also one taken from the environment.
TEST(OptionsProbe, EnvironmentThenCommandLine) {
    struct Case {
        std::vector<std::string> env;
        std::vector<std::string> args;
        std::string line;
    };
    // The end of the line for rows without a theme. Even VELLUMTK_ROUNDED=1 yields it, as the
    // rounded look needs a theme; with one it is on unless the variable turns it off. Unknown
    // modes in the environment, including Dirty with a capital, quietly fall back to retained,
    // while on the command line they are usage errors.
    const std::string none = "rounded=0 active=0 shadow=0.00 theme=none\n";
    // clang-format off
    const std::vector<Case> cases = {
        {{}, {}, "mode=retained " + none},
        {{"VELLUMTK_RENDER_MODE=dirty"}, {}, "mode=dirty " + none},
        {{"VELLUMTK_RENDER_MODE=immediate"}, {}, "mode=immediate " + none},
        {{"VELLUMTK_RENDER_MODE=Dirty"}, {}, "mode=retained " + none},
        {{"VELLUMTK_RENDER_MODE=fast"}, {}, "mode=retained " + none},
        {{"VELLUMTK_RENDER_MODE="}, {}, "mode=retained " + none},
        {{"VELLUMTK_RENDER_MODE=dirty"}, {"--render-mode", "retained"}, "mode=retained " + none},
        {{"VELLUMTK_RENDER_MODE=dirty"}, {"--render-mode=immediate"}, "mode=immediate " + none},
        {{"VELLUMTK_RENDER_MODE=immediate"}, {"--prerender"}, "mode=retained " + none},
        {{"VELLUMTK_ROUNDED=1"}, {}, "mode=retained " + none},
        {{}, {"--theme", "nord"}, "mode=retained rounded=1 active=1 shadow=0.45 theme=nord\n"},
        {{"VELLUMTK_THEME=github-light"}, {},
         "mode=retained rounded=1 active=1 shadow=0.18 theme=github-light\n"},
        {{"VELLUMTK_ROUNDED=off"}, {"--theme=nord"},
         "mode=retained rounded=0 active=0 shadow=0.00 theme=nord\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The helper's path must come first, as the program to start; the row's arguments follow
        // it.
        std::vector<std::string> argv{std::string(GRAYTOP_TEST_HELPER_DIR) + "/options_probe"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // A row sets at most one variable, so showing the first entry identifies it.
        SCOPED_TRACE((c.env.empty() ? std::string() : c.env[0]) + " " + argsText(c.args));
        ChildResult r = runChild(argv, baseEnvironment(c.env));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.line);
        // Also checked for the rows with an unknown mode, which must be ignored without a warning.
        EXPECT_EQ(r.err, "");
    }
}
