// Whether a queue's policy makes CUPS prove who prints, read from cupsd.conf.

#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "platform/CupsPolicy.h"

namespace qh::test {
namespace {

TEST(CupsPolicy, OnlyAPolicyThatAuthenticatesJobCreationProvesTheUser) {
  const std::string debian = readFile("/usr/share/cups/cupsd.conf.default");
  ASSERT_NE(debian.find("<Policy authenticated>"), std::string::npos);
  std::string noAuthentication = debian;
  const auto basic = noAuthentication.find("DefaultAuthType Basic");
  ASSERT_NE(basic, std::string::npos);
  noAuthentication.replace(basic, 21, "DefaultAuthType None");
  const std::string allBasic =
      "# a site's own\n<Policy ward>\n  <Limit All>\n    AuthType Basic\n  </Limit>\n</Policy>\n";
  const std::string splitLimits =
      "<Policy split>\n<Limit Create-Job>\nAuthType Default\n</Limit>\n<Limit Print-Job Validate-Job>\n"
      "Require valid-user\n</Limit>\n<Limit All>\nAuthType Basic\n</Limit>\n</Policy>\n";
  struct Case {
    std::string conf;
    std::string policy;
    bool proven;
    std::string says;  // in the reason when not proven
  };
  const Case cases[] = {
      {debian, "authenticated", true, ""},
      {debian, "kerberos", true, ""},
      {debian, "default", false, "lets any client print in another user's name"},
      {noAuthentication, "authenticated", false, "DefaultAuthType is None"},
      {debian, "Authenticated", true, ""},  // cupsd compares policy names without case
      {debian, "ward", false, "no operation policy \"ward\""},
      {allBasic, "ward", true, ""},
      {"<Policy ward>\n  <Limit All>\n    AuthType Basic\n  </Limit>\n</Policy >\n# AuthType None\n", "ward", true, ""},
      // The operation's own <Limit> comes before <Limit All>.
      {splitLimits, "split", false, "Print-Job asks for no AuthType"},
      // A top-level line inside no policy is not mistaken for a policy's.
      {"<Policy p>\n<Limit Create-Job Print-Job>\nAuthType Default\n</Limit>\n</Policy>\nDefaultAuthType Negotiate\n",
       "p", true, ""},
      // An allowed address alone lets the client in: its claimed name stands.
      {"<Policy p>\n<Limit All>\nAuthType Basic\nRequire valid-user\nSatisfy any\nOrder deny,allow\n</Limit>\n</Policy>\n",
       "p", false, "Satisfy any"},
      // Comments end lines as cupsd reads them, wherever they stand.
      {"<Policy p> # the ward's\n<Limit Create-Job Print-Job> # jobs\nAuthType Default\n</Limit>\n</Policy> # end\n"
       "DefaultAuthType None\n",
       "p", false, "DefaultAuthType is None"},
      {"<Policy p>\n<Limit All>\nAuthType None#Basic\n</Limit>\n</Policy>\n", "p", false, "no AuthType"},
  };
  for (const auto& c : cases) {
    const auto why = platform::unprovenJobUser(c.conf, c.policy);
    EXPECT_EQ(!why.has_value(), c.proven) << c.policy << ": " << why.value_or("proven");
    if (why) {
      EXPECT_NE(why->find(c.says), std::string::npos) << *why;
    }
  }
}

}  // namespace
}  // namespace qh::test
