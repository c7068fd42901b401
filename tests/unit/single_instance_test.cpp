/*
 * Checks the text form of a request that carries links, and the key made from a folder. A request
 * is a header line, a line for each link and a closing end line. Decoding must give back the same
 * links or refuse the bytes as a whole.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace korvane {
namespace {

TEST(InstanceRequest, ReadsBackWhatIsWritten) {
    // A link that is empty or reads "end" must come back as a link. The last request takes 27
    // bytes a line, about 270,000 in all, so kMaxInstanceRequestBytes has to stay above that.
    const std::vector<InstanceRequest> requests = {
        {},
        {{"https://example.com/watch?v=1"}},
        {{"https://example.com/a", "", "end", "link x", "日本語のリンク"}},
        {std::vector<std::string>(10'000, "https://example.com/x")},
    };
    for (const InstanceRequest& request : requests)
        EXPECT_EQ(decode_instance_request(encode_instance_request(request)), request);
}

TEST(InstanceRequest, ALineBreakInALinkCannotEndTheRequest) {
    const InstanceRequest request{{"https://a/\nend\nlink https://b/", "c\rd"}};
    const auto read = decode_instance_request(encode_instance_request(request));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->links, (std::vector<std::string>{"https://a/ end link https://b/", "c d"}));
}

TEST(InstanceRequest, RefusesWhatIsNotAWholeRequest) {
    // Its last four bytes are "end" and the line break, which the two cuts below rely on.
    const std::string whole = encode_instance_request({{"https://a/"}});
    const std::vector<std::string> refused = {
        "",
        "end\n",
        "korvane-instance 2\nend\n",        // another protocol
        whole.substr(0, whole.size() - 1),  // cut inside the last line
        whole.substr(0, whole.size() - 4),  // no last line
        whole + "link https://b/\n",        // past the end
        "korvane-instance 1\n" + std::string(kMaxInstanceRequestBytes, 'x') + "\nend\n",
    };
    for (const std::string& bytes : refused)
        EXPECT_FALSE(decode_instance_request(bytes)) << bytes.substr(0, 60);
}

TEST(InstanceRequest, SkipsTheLinesOfALaterVersion) {
    // The unknown folder line is passed over and the link kept, whereas another number in the
    // header refuses the whole request.
    const auto read =
        decode_instance_request("korvane-instance 1\nlink https://a/\nfolder /x\nend\n");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->links, std::vector<std::string>{"https://a/"});
}

TEST(InstanceKey, OneFolderByTwoSpellingsIsOneKeyAndTwoFoldersAreTwo) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    EXPECT_EQ(instance_key(dir / "a"), instance_key(dir / "b" / ".." / "a"));
    EXPECT_EQ(instance_key(dir / "a"), instance_key(dir / "a" / ""));
    EXPECT_NE(instance_key(dir / "a"), instance_key(dir / "b"));
    EXPECT_EQ(instance_key(dir / "a").size(), 32u);
}

}  // namespace
}  // namespace korvane
