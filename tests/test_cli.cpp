// The built graytop executable from the outside: what it prints and how it
// ends before a window exists. No DISPLAY reaches it unless a case sets one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_texts.h"
#include "support/args_text.h"
#include "support/child.h"

namespace {

// Runs the graytop executable once per table row and compares its exit status, standard output and
// standard error with exact texts. The tests go through runGraytop, which starts a new child each
// time, so no row depends on another. Status 0 goes with text on standard output, 2 with a
// rejected option or theme, and 1 with a display that can't be opened; in both failures standard
// output must stay empty.
ChildResult runGraytop(const std::vector<std::string>& args,
                       const std::vector<std::string>& env = {}) {
    // The program path is argv[0], so the tables list only what follows it.
    std::vector<std::string> argv{GRAYTOP_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return runChild(argv, baseEnvironment(env), 20.0);
}

}  // namespace

TEST(Cli, HelpVersionAndThemeListOnStandardOutput) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Options count from left to right: -h answers before --bogus is looked at, while the usage
    // errors below have --bogus first and it wins over --help. A bare --theme prints the list, and
    // a following argument that starts with dashes isn't taken as its name. The 1x1 geometry, far
    // under the 200x150 minimum, raises no error there.
    const std::vector<Case> cases = {
        {{"--help"}, graytopHelp},
        {{"-h", "--bogus"}, graytopHelp},
        {{"--version"}, "graytop 1.0.0\n"},
        {{"--theme"}, themeList},
        {{"--theme", "--geometry=1x1"}, themeList},
    };
    for (const Case& c : cases) {
        // The expectations below don't stop the loop, so one run can report several bad rows; the
        // trace tells them apart.
        SCOPED_TRACE(argsText(c.args));
        ChildResult r = runGraytop(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST(Cli, UsageErrorsEndWithStatus2AndTheHelpOnStandardError) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Some values sit just past a rule. 199x150 is one pixel too narrow. 4294968096 is 2^32 + 800,
    // so a width cut to 32 bits would become 800 and wrongly pass. 2d1d repeats a unit, and "1s"
    // has a valid number with a tail. With "=", even --cpu is taken as a value, so --sort=--cpu
    // fails as an unknown column.
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus", "--help"}, "unknown option --bogus"},
        {{"--geometry"}, "--geometry needs WxH"},
        {{"--geometry", "199x150"},
         "invalid --geometry '199x150' (want WxH, 200x150..7680x4320)"},
        {{"--geometry", "4294968096x600"},
         "invalid --geometry '4294968096x600' (want WxH, 200x150..7680x4320)"},
        {{"--screenshot="}, "--screenshot needs a file"},
        {{"--logging="}, "--logging needs a file"},
        {{"--interval", "0"}, "invalid --interval '0' (must be a number > 0)"},
        {{"--interval"}, "--interval needs seconds"},
        {{"--render-mode", "Retained"},
         "invalid --render-mode 'Retained' (want immediate|dirty|retained)"},
        {{"--render-mode"}, "--render-mode needs immediate|dirty|retained"},
        {{"--refresh"}, "--refresh needs seconds"},
        {{"--refresh", "0"}, "invalid --refresh '0' (must be a number > 0)"},
        {{"--refresh=-0.5"}, "invalid --refresh '-0.5' (must be a number > 0)"},
        {{"--refresh", "1s", "--hide-kernel-threads"},
         "invalid --refresh '1s' (must be a number > 0)"},
        {{"--hide-kernel-threads=yes"}, "unknown option --hide-kernel-threads=yes"},
        {{"--user", "no-such-user-here", "--filter", "x"}, "unknown user 'no-such-user-here'"},
        {{"--top", "abc"}, "invalid --top 'abc' (must be a whole number >= 1)"},
        {{"--top=0"}, "invalid --top '0' (must be a whole number >= 1)"},
        {{"--batch", "--screenshot", "/tmp/graytop-never.png"},
         "--batch and --screenshot cannot be combined"},
        {{"--batch", "--older-than", "2d1d"},
         "invalid --older-than '2d1d' (a duration such as 90, 45m, 2h30m or 3d)"},
        // The first name that is unknown or repeated, not the whole list.
        {{"--batch", "--columns", "pid,bogus,age"},
         "invalid --columns 'bogus' (choose from pid, user, started, age, state, time, cpu, "
         "rss, unit, command, args)"},
        {{"--columns=pid,age,rss,age"},
         "invalid --columns 'age' (choose from pid, user, started, age, state, time, cpu, rss, "
         "unit, command, args)"},
        {{"--columns", ""},
         "invalid --columns '' (choose from pid, user, started, age, state, time, cpu, rss, "
         "unit, command, args)"},
        {{"--batch", "--sort", "memory"},
         "invalid --sort 'memory' (choose from pid, user, started, age, state, time, cpu, rss, "
         "unit, command, args)"},
        {{"--sort=--cpu"},
         "invalid --sort '--cpu' (choose from pid, user, started, age, state, time, cpu, rss, "
         "unit, command, args)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(argsText(c.args));
        ChildResult r = runGraytop(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // Comparing the whole text also proves that a single error is reported, followed by the
        // help.
        EXPECT_EQ(r.err, "error: " + c.message + "\n" + graytopHelp);
    }
}

TEST(Cli, UnknownThemeFromOptionOrEnvironment) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string name;
    };
    // Names are case-sensitive: "Nord" fails here, while "nord" gets as far as the display in the
    // next test. An empty name after "=" is an unknown theme, not a request for the list.
    const std::vector<Case> cases = {
        {{"--theme", "Nord"}, {}, "Nord"},
        {{"--theme="}, {}, ""},
        {{}, {"VELLUMTK_THEME=bogus"}, "bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(argsText(c.args) + (c.env.empty() ? "" : c.env[0]));
        ChildResult r = runGraytop(c.args, c.env);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // The theme list takes the place of the help here, on standard error rather than standard
        // output.
        EXPECT_EQ(r.err, "error: unknown theme '" + c.name + "'\n" + themeList);
    }
}

TEST(Cli, WithoutADisplayItEndsWithStatus1) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
    };
    // An unset DISPLAY and one that names an unreachable server must end alike. The --refresh row
    // gives the option twice, in both spellings, which is accepted.
    const std::vector<Case> cases = {
        {{}, {}},
        {{}, {"DISPLAY=:9999"}},
        // a valid run configuration gets as far as the display
        {{"--theme", "nord", "--geometry=800x600", "--render-mode", "dirty"}, {}},
        {{"--refresh", "0.3", "--hide-kernel-threads", "--refresh=2"}, {}},
        {{}, {"VELLUMTK_THEME=github-light", "DISPLAY=:9999"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(argsText(c.args) + (c.env.empty() ? "" : c.env.back()));
        ChildResult r = runGraytop(c.args, c.env);
        // Checked first, so that a child that hangs on the display shows up as such and not just
        // as a wrong status.
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "graytop: cannot open display\n");
    }
}
