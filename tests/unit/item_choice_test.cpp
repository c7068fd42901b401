/*
 * Follows a user's choice about one link from typed text and tick boxes to downloader arguments
 * and the saved queue. Text is read into ranges, times and format ids; the card's choice is
 * checked against the probe's answer and becomes an ItemChoice, which yields arguments, a stream
 * request, a readable summary and a queue record. The last test takes that path through App with
 * fake jobs, then starts a second App on the same directory.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/card_choice.h"
#include "app/item_choice_record.h"
#include "app/queue_store.h"
#include "download/download_options.h"
#include "download/item_choice.h"
#include "support/fake_jobs.h"
#include "support/temp_dir.h"
#include "yt_dlp/probe.h"

namespace korvane {
namespace {

using Indexes = std::vector<std::uint32_t>;

// Items count from 1, and the result is sorted without duplicates. An open end runs to the list's
// length: 12- of 14 gives 12, 13, 14. Unreadable text and text that names no item both give
// nullopt, not an empty list. 99999999999 does not fit in 32 bits and must be refused, not
// wrapped.
TEST(ItemChoice, RangesReadAgainstTheListsLength) {
    struct Case {
        const char* text;
        std::uint32_t count;
        std::optional<Indexes> expected;
    };
    const Case cases[] = {
        {"1-5, 8, 12-", 14, Indexes{1, 2, 3, 4, 5, 8, 12, 13, 14}},
        {"3,1,3,2", 5, Indexes{1, 2, 3}},
        {" 2 - 4 ", 5, Indexes{2, 3, 4}},
        {"4-9", 5, Indexes{4, 5}},  // past the end: cut at the end
        {"7-", 5, std::nullopt},    // names none
        {"", 5, std::nullopt},
        {"0", 5, std::nullopt},
        {"5-2", 9, std::nullopt},
        {"1;rm", 5, std::nullopt},
        {"-3", 5, std::nullopt},
        {"99999999999", 5, std::nullopt},
        {"a-b", 5, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_item_ranges(c.text, c.count), c.expected) << c.text;
    // Only a run of three or more gets a dash; a pair such as 1,2 stays a comma list. Later tests
    // depend on this, as when 1,3-4 comes back as 1,3,4.
    EXPECT_EQ(item_ranges_text({1, 2, 3, 5}), "1-3,5");
    EXPECT_EQ(item_ranges_text({1, 2, 4, 5, 9}), "1,2,4,5,9");
    EXPECT_EQ(item_ranges_text({7}), "7");
    EXPECT_EQ(item_ranges_text({}), "");
}

// Each colon multiplies by 60: 1:02:03 is 3600 + 120 + 3 = 3723. Seconds alone may pass 59, as 75
// does, but 60 after a colon is refused. A fraction may stand only in the last field. 1e3, inf and
// nan must fail even though the standard number parsers accept them.
TEST(ItemChoice, ClockTimesRead) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    const Case cases[] = {{"75", 75},     {"1:15", 75},   {"1:02:03", 3723}, {"0:10.5", 10.5},
                          {" 0:45 ", 45}, {"1:60", {}},   {"1:2:3:4", {}},   {"", {}},
                          {"-5", {}},     {"1.5:00", {}}, {"1e3", {}},       {"0:", {}},
                          {"inf", {}},    {"nan", {}},    {":5", {}}};
    for (const Case& c : cases)
        EXPECT_EQ(parse_clock(c.text), c.seconds) << c.text;
}

TEST(ItemChoice, OnlyPlainFormatIdsPass) {
    for (const char* id : {"137", "hls-1080p", "dash-video_1.mp4", "V0"})
        EXPECT_TRUE(is_plain_format_id(id)) << id;
    // An id ends up in a format selector, where signs such as + / * [ and the comma have meanings
    // of their own, so an id holding one is refused. A leading dash could also be taken for an
    // option. Length is limited too: 65 plain letters fail below.
    for (const char* id :
         {"", "-f", "137+140", "b/best", "bv*", "a[ext=mp4]", "x y", "a,b", "_x", ".x", "ä"})
        EXPECT_FALSE(is_plain_format_id(id)) << id;
    EXPECT_FALSE(is_plain_format_id(std::string(65, 'a')));
}

TEST(ItemChoice, ArgumentsSayEachChoice) {
    ItemChoice choice;
    EXPECT_TRUE(choice_arguments(choice).empty());
    choice.list_items = "1-3,5";
    choice.parts = {{10, 45.5}, {60, 70}};
    choice.cut_exactly = true;
    choice.split_chapters = true;
    choice.live_from_start = true;
    choice.wait_for_video = true;
    // The comparison fixes the order, since each value must follow its own option. Each part gets
    // its own --download-sections, and times carry no needless zeros: 10 and 45.5 become *10-45.5.
    EXPECT_EQ(choice_arguments(choice),
              (std::vector<std::string>{"--playlist-items", "1-3,5", "--download-sections",
                                        "*10-45.5", "--download-sections", "*60-70",
                                        "--force-keyframes-at-cuts", "--split-chapters", "-o",
                                        "chapter:" + std::string(kChapterOutputTemplate),
                                        "--live-from-start", "--wait-for-video", "10-300"}));
    choice.cut_exactly = false;
    const auto fast = choice_arguments(choice);
    EXPECT_EQ(std::ranges::count(fast, "--force-keyframes-at-cuts"), 0);
    // The section's times go in before the extension, so different parts of one video get
    // different file names. They use dashes because Windows file names cannot hold a colon.
    EXPECT_EQ(part_output_template("%(title)s.%(ext)s"),
              "%(title)s (%(section_start>%H-%M-%S)s - %(section_end>%H-%M-%S)s).%(ext)s");
}

ProbeFormat format(std::string id, std::string ext, std::string vcodec, std::string acodec) {
    ProbeFormat f;
    f.id = std::move(id);
    f.ext = std::move(ext);
    f.vcodec = std::move(vcodec);
    f.acodec = std::move(acodec);
    return f;
}

TEST(ItemChoice, ExactStreamsKeepTheContainersRules) {
    const ProbeFormat avc = format("137", "mp4", "avc1.640028", "none");
    const ProbeFormat aac = format("140", "m4a", "none", "mp4a.40.2");
    const ProbeFormat vp9 = format("248", "webm", "vp9", "none");
    const ProbeFormat opus = format("251", "webm", "none", "opus");
    const ProbeFormat muxed = format("18", "mp4", "avc1", "mp4a.40.2");
    struct Case {
        const ProbeFormat& video;
        const ProbeFormat* audio;
        const char* container;
        StreamFit fit;
    };
    // A null audio means that one stream is the whole download. Such a stream is Kept here when
    // its extension is already the container's, while a pair that fits is Remuxed, because two
    // files must be joined. Codecs that the container does not take, such as avc1 in webm, mean
    // ReEncoded. VP9 with Opus counts as fitting mp4.
    const Case cases[] = {
        {avc, &aac, "mp4", StreamFit::Remuxed},        {muxed, nullptr, "mp4", StreamFit::Kept},
        {vp9, &opus, "mp4", StreamFit::Remuxed},       {vp9, &opus, "webm", StreamFit::Remuxed},
        {avc, &aac, "webm", StreamFit::ReEncoded},     {avc, &opus, "mkv", StreamFit::Remuxed},
        {muxed, nullptr, "avi", StreamFit::ReEncoded}, {aac, nullptr, "m4a", StreamFit::Kept},
        {opus, nullptr, "m4a", StreamFit::ReEncoded},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stream_fit(c.video, c.audio, c.container), c.fit)
            << c.video.id << " " << c.container;

    ItemChoice pair;
    pair.video_stream = "137";
    pair.audio_stream = "140";
    // Exact ids replace only the selection, and the sort stays empty. The steps after the download
    // are still those that "best" gives for the same container.
    const FormatRequest request = exact_stream_request(pair, "webm", true);
    EXPECT_EQ(request.selector, "137+140");
    EXPECT_TRUE(request.sort.empty());
    EXPECT_EQ(request.finish, build_format_selector("best", "webm", true).finish);
    // A lone stream goes in video_stream even when it is sound only, so the selector is its id
    // with no plus.
    ItemChoice sound;
    sound.video_stream = "251";
    EXPECT_EQ(exact_stream_request(sound, "mp3", true).selector, "251");
    EXPECT_EQ(exact_stream_request(sound, "mp3", true).finish,
              build_format_selector("best", "mp3", true).finish);
}

// Later tests rely on details here: the duration of 10 caps the parts, is_live allows a start from
// the beginning but no waiting, and a+b is listed although its id is not plain. The \n in this raw
// string is a JSON escape, so the parsed chapter title holds a real line break.
constexpr const char* kVideo = R"({"title":"Clip","duration":10,"live_status":"is_live",
  "chapters":[{"start_time":0,"end_time":4,"title":"One"},{"start_time":4,"end_time":10,"title":"Two\n--exec x"}],
  "formats":[{"format_id":"137","ext":"mp4","vcodec":"avc1","acodec":"none","height":1080,"fps":30,"format_note":"DASH video"},
             {"format_id":"140","ext":"m4a","vcodec":"none","acodec":"mp4a.40.2","abr":128},
             {"format_id":"a+b","ext":"mp4","vcodec":"avc1","acodec":"mp4a"}]})";

TEST(CardChoice, BoxesAndTheRangesFieldStayInStep) {
    CardChoice card;
    EXPECT_EQ(chosen_entry_count(card, 5), 5u) << "all, until a box is touched";
    // set_entry counts from 0 but the ranges text from 1: clearing index 3 removes item 4 and
    // leaves 1-3,5.
    set_entry(card, 5, 3, false);
    EXPECT_EQ(card.ranges, "1-3,5");
    set_entry(card, 5, 1, false);
    EXPECT_EQ(card.ranges, "1,3,5");
    set_entry_ranges(card, 5, "2-4");
    EXPECT_EQ(card.entries, (std::vector<std::uint8_t>{0, 1, 1, 1, 0}));
    set_entry_ranges(card, 5, "2-");
    EXPECT_EQ(chosen_entry_count(card, 5), 4u);
    set_entry_ranges(card, 5, "2-x");  // does not read: the boxes stay
    EXPECT_EQ(chosen_entry_count(card, 5), 4u);
    choose_all_entries(card, 5, false);
    EXPECT_EQ(chosen_entry_count(card, 5), 0u);
    choose_all_entries(card, 5, true);
    EXPECT_EQ(card.ranges, "1-5");
}

TEST(CardChoice, TheItemsChoiceTakesOnlyWhatTheProbeTold) {
    const ProbeResult video = *parse_probe_json(kVideo);
    EXPECT_EQ(video.chapters.size(), 2u);
    EXPECT_EQ(video.formats.front().fps, 30.0);
    EXPECT_EQ(video.formats.front().note, "DASH video");
    CardChoice card;
    card.only_part = true;
    // The clip lasts 10 seconds, so the second part, 6 to 0:20, becomes 6 to 10.
    card.parts = {{"0:02", "0:04"}, {"6", "0:20"}};
    card.video_stream = "137";
    card.audio_stream = "140";
    card.split_chapters = true;
    card.live_from_start = true;
    card.wait_for_video = true;  // not upcoming: left out
    const auto made = item_choice_of(card, video, "mp4");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->parts, (std::vector<TimeSpan>{{2, 4}, {6, 10}})) << "the end cut at the end";
    EXPECT_EQ(made->video_stream, "137");
    EXPECT_EQ(made->audio_stream, "140");
    EXPECT_EQ(made->stream_fit, StreamFit::Remuxed);
    EXPECT_TRUE(made->split_chapters && made->live_from_start && !made->wait_for_video);
    EXPECT_EQ(choice_text(*made, Language::English),
              "0:02-0:04, 0:06-0:10 (cut exactly) · each chapter as a file · 137+140 (remuxed) · "
              "live, from its start");
    EXPECT_FALSE(choice_text(*made, Language::Japanese).empty());

    // Both ids must be plain and listed by the probe. 999 is not listed, a+b is listed but not
    // plain, and a good video id does not excuse a bad audio id.
    for (const auto& [video_id, audio_id] :
         {std::pair{"999", ""}, {"137", "999"}, {"a+b", ""}, {"137", "-x"}}) {
        CardChoice streams;
        streams.video_stream = video_id;
        streams.audio_stream = audio_id;
        EXPECT_EQ(item_choice_of(streams, video, "mp4").error(), ChoiceProblem::BadStream)
            << video_id << " " << audio_id;
    }
    CardChoice bad_part;
    bad_part.only_part = true;
    bad_part.parts = {{"0:05", "0:03"}};
    EXPECT_EQ(item_choice_of(bad_part, video, "mp4").error(), ChoiceProblem::BadPart);
    // This part is in order, unlike the one before, but it starts at 11, past the clip's 10
    // seconds, so cutting its end would leave nothing.
    bad_part.parts = {{"0:11", "0:12"}};
    EXPECT_EQ(item_choice_of(bad_part, video, "mp4").error(), ChoiceProblem::BadPart);

    const ProbeResult list = *parse_probe_json(
        R"({"_type":"playlist","title":"L","entries":[{"title":"a","duration":3},{"title":"b"},{"title":"c"},{"title":"d"},{"title":"e"}]})");
    ASSERT_EQ(list.entries.size(), 5u);
    EXPECT_EQ(list.entries[0].duration, 3.0);
    CardChoice entries;
    EXPECT_TRUE(item_choice_of(entries, list, "mp4")->empty()) << "all: nothing to say";
    set_entry_ranges(entries, 5, "1,3-4");
    const auto three = item_choice_of(entries, list, "mp4");
    ASSERT_TRUE(three);
    EXPECT_EQ(three->list_items, "1,3,4");
    EXPECT_EQ(choice_text(*three, Language::English), "items 1,3,4 of 5");
    // Choosing nothing has to be an error: an empty choice already stands for the whole list.
    choose_all_entries(entries, 5, false);
    EXPECT_EQ(item_choice_of(entries, list, "mp4").error(), ChoiceProblem::NoEntries);
}

TEST(ItemChoice, QueueFileKeepsItAndRefusesForgedOnes) {
    QueueItem item;
    item.id = 7;
    item.url = "https://v/clip";
    item.settings = std::make_shared<const Settings>();
    item.choice.list_items = "1-3,5";
    item.choice.list_chosen = 4;
    item.choice.list_count = 9;
    item.choice.parts = {{1.5, 3.25}};
    item.choice.cut_exactly = true;
    item.choice.split_chapters = true;
    item.choice.video_stream = "137";
    item.choice.audio_stream = "140";
    item.choice.stream_fit = StreamFit::ReEncoded;
    item.choice.wait_for_video = true;
    const std::string text = serialize_queue({item});
    const auto read = parse_queue(text);
    ASSERT_TRUE(read && read->size() == 1) << text;
    EXPECT_EQ(read->front().choice, item.choice);

    // A choice that korvane would never make reads as no record at all.
    for (const auto& [from, to] : {std::pair{"\"137\"", "\"137 --exec rm\""},
                                   {"\"1-3,5\"", "\"1-3;x\""},
                                   {"[1.500,3.250]", "[3,1]"},
                                   {"[1.500,3.250]", "[1,\"x\"]"}}) {
        // Each forgery swaps one value in text that reads well, so the refusal comes from that
        // value. The searched text must match the written form exactly, with three decimals in
        // times: if it is absent, find returns npos and replace throws.
        std::string forged = text;
        forged.replace(forged.find(from), std::string_view(from).size(), to);
        EXPECT_FALSE(parse_queue(forged)) << forged;
    }
    QueueItem plain = item;
    plain.choice = {};
    EXPECT_EQ(serialize_queue({plain}).find("choice"), std::string::npos);
}

TEST(SponsorBlock, CategoriesAndServerBecomeOptions) {
    // Spaces around names are trimmed, but one bad word empties the whole list instead of being
    // dropped from it. "all" is refused too, though yt-dlp knows it as a category.
    EXPECT_EQ(sponsor_category_list(" sponsor, intro "), "sponsor,intro");
    EXPECT_EQ(sponsor_category_list("sponsor,--exec"), "");
    EXPECT_EQ(sponsor_category_list("all"), "");
    for (const char* ok :
         {"https://sponsor.ajay.app", "http://127.0.0.1:8080", "http://[::1]:80/sb"})
        EXPECT_TRUE(is_valid_api_server(ok)) << ok;
    for (const char* bad :
         {"sponsor.ajay.app", "ftp://x", "http://a b", "http://u@x", "http://x:0", "http://\"x"})
        EXPECT_FALSE(is_valid_api_server(bad)) << bad;

    DownloadOptions options;
    // These are turned off so that the exact comparison below sees only the SponsorBlock
    // arguments.
    options.embed_metadata = false;
    options.embed_chapters = false;
    options.thumbnail = ThumbnailChoice::Never;
    options.sponsorblock_remove = "sponsor";
    options.sponsorblock_mark = "intro,outro";
    options.sponsorblock_api = "http://127.0.0.1:9";
    EXPECT_EQ(
        option_arguments(options, "mp4", true),
        (std::vector<std::string>{"--sponsorblock-remove", "sponsor", "--sponsorblock-mark",
                                  "intro,outro", "--sponsorblock-api", "http://127.0.0.1:9"}));
    EXPECT_TRUE(option_arguments(options, "mp4", false).empty()) << "FFmpeg's work";
    EXPECT_TRUE(check_options(options, Language::English));
    options.sponsorblock_api = "nowhere";
    EXPECT_FALSE(check_options(options, Language::English));
    // The bad server is removed first, so that the unknown category is what gets refused; the
    // valid intro beside it does not save the list.
    options.sponsorblock_api.clear();
    options.sponsorblock_mark = "intro,bogus";
    EXPECT_FALSE(check_options(options, Language::Japanese));
}

// The card's choice goes with its link into the queue, and a new start finds it in queue.json:
// a part and exact streams of a video, a list's items; a paste of several links takes none.
TEST(CardChoice, SurvivesARestart) {
    // The directory outlives the first App and is given to both. It is the only link between them,
    // so what the second one knows of the queue must come from disk.
    test::TempDir dir;
    {
        test::FakeJobs jobs;
        AppServices services;
        services.tools.directory = dir.path();
        services.start_job = jobs.starter();
        App app(std::move(services));
        app.edit_settings().output_directory = (dir / "out").string();
        app.edit_settings().video_format = "mkv";
        app.edit_settings().downloads_at_once = 1;
        ASSERT_TRUE(test::show_probe_answer(
            app, jobs, "https://v/clip",
            std::make_shared<const ProbeResult>(*parse_probe_json(kVideo))));
        CardChoice& card = app.edit_card_choice();
        card.only_part = true;
        card.parts = {{"0:02", "0:04"}};
        card.video_stream = "137";
        card.audio_stream = "140";
        app.queue_links();
        ASSERT_EQ(app.queue().size(), 1u);
        ASSERT_TRUE(test::show_probe_answer(
            app, jobs, "https://v/list",
            std::make_shared<const ProbeResult>(*parse_probe_json(
                R"({"_type":"playlist","title":"L","entries":[{"title":"a"},{"title":"b"},{"title":"c"}]})"))));
        // Clearing index 0 of three leaves items 2 and 3, which read "items 2,3 of 3" after the
        // restart.
        set_entry(app.edit_card_choice(), 3, 0, false);
        app.queue_links();
        // Several links at once: the card of one of them chose a part, which none of them takes.
        ASSERT_TRUE(test::show_probe_answer(
            app, jobs, "https://v/third",
            std::make_shared<const ProbeResult>(*parse_probe_json(kVideo))));
        app.edit_card_choice().only_part = true;
        app.edit_card_choice().parts = {{"0:02", "0:04"}};
        app.edit_settings().url = "https://v/third https://v/other";
        app.queue_links();
        ASSERT_EQ(app.queue().size(), 4u);
        // The first App is shut down and destroyed before the second opens the same directory, so
        // the two do not use the queue file at once.
        app.shut_down(std::chrono::milliseconds(0));
    }
    AppServices services;
    services.tools.directory = dir.path();
    test::FakeJobs jobs;
    services.start_job = jobs.starter();
    App again(std::move(services));
    ASSERT_EQ(again.queue().size(), 4u);
    // The queue keeps its order: index 0 is the clip, 1 the list, 2 and 3 the pasted links. The
    // clip's Remuxed is the fit of avc1 with mp4a in mkv, the format set above.
    const ItemChoice& clip = again.queue()[0].choice;
    EXPECT_EQ(clip.parts, (std::vector<TimeSpan>{{2, 4}}));
    EXPECT_EQ(clip.video_stream, "137");
    EXPECT_EQ(clip.audio_stream, "140");
    EXPECT_EQ(clip.stream_fit, StreamFit::Remuxed);
    EXPECT_EQ(choice_text(again.queue()[1].choice, Language::English), "items 2,3 of 3");
    EXPECT_TRUE(again.queue()[2].choice.empty());
    EXPECT_TRUE(again.queue()[3].choice.empty());
}

}  // namespace
}  // namespace korvane
