/*
 * Supplies the fixed news list that the news routes read, built on first use and shared by
 * reference from then on. The routes serve it in the order written here and do not sort, so the
 * entries must stay newest first. Slugs are the lookup key and must be unique.
 */
#include "tools/devservices/news_articles.hpp"

namespace orlix::devservices {

const std::vector<Article>& sample_articles() {
    // Initialising a local static is thread-safe, so the first requests may arrive together, and
    // the const list can then be read without a lock. A slug goes unescaped into the picture's URL
    // and is matched as one path segment, so it must have no slash and keep to plain URL
    // characters. The id also shapes the picture. In the last field, "\n\n" separates paragraphs
    // and a single "\n" is just a line break.
    static const std::vector<Article> articles{
        {1, "season-of-embers", "Season of Embers begins",
         "A new season brings the Ember Coast, three new crews and a reworked ranked ladder.", "announcement",
         "2026-06-05T09:00:00Z",
         "The Ember Coast opens today. Sail into a chain of volcanic islands where the tides\n"
         "change every hour.\n\n"
         "Three new crews join the roster, each with a signature ship and a set of cosmetics.\n\n"
         "Ranked play has been reworked: placement takes five matches instead of ten, and decay now starts after "
         "three weeks of inactivity."},
        {2, "patch-1-2-0", "Patch 1.2.0: the expansion pack",
         "Level three, the first expansion pack and sharper textures for every island.", "patch_notes",
         "2026-06-03T14:30:00Z",
         "New: level three, the Sunken Observatory.\n\n"
         "New: the first expansion pack with twelve ship parts.\n\n"
         "Changed: textures are sharper on every island. Removed: the old level one map, replaced by its remake."},
        {3, "hotfix-1-1-0", "Hotfix 1.1.0", "Level two arrives and the intro video is gone for good.", "patch",
         "2026-05-28T08:15:00Z",
         "Level two is now part of the base game.\n\nThe intro video has been removed to save space."},
        {4, "crew-creator", "Build your own crew", "The crew creator lets you mix figureheads, sails and banners.",
         "content", "2026-05-20T16:00:00Z",
         "Pick a figurehead, a sail pattern and a banner, and name your crew.\n\n"
         "Your crew shows up on the ranked ladder and in every match you host."},
        {5, "regatta-weekend", "Regatta weekend", "Race around the archipelago for double rewards all weekend.",
         "event", "2026-05-15T10:00:00Z",
         "From Friday to Sunday every race pays double.\n\nThe fastest crew of the weekend wins a golden hull."},
        {6, "server-maintenance", "Planned maintenance",
         "The game servers will be down for one hour on Tuesday morning.", "maintenance", "2026-05-10T06:00:00Z",
         "We are moving the game servers to new hardware.\n\nExpect one hour of downtime starting 06:00 UTC."},
        {7, "welcome-to-orlix", "Welcome to Orlix", "New here? A short guide to your first voyage.",
         "announcement", "2026-05-01T12:00:00Z",
         "Sign in, download the game and press Play.\n\nYour first voyage takes about ten minutes and teaches "
         "sailing, trading and boarding."},
    };
    // The list lives until the program ends, so callers may keep pointers to its entries, as
    // find_article does.
    return articles;
}

}  // namespace orlix::devservices
