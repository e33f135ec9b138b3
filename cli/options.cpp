#include "options.h"

#include "deadlinkfile.h"
#include "siteaddress.h"
#include "textops.h"
#include "urlops.h"

using namespace Qt::StringLiterals;

namespace {

bool takeNumber(const QStringList& args, qsizetype& i, int low, int high, int* value, QString* error)
{
    const QString name = args[i];
    if (i + 1 >= args.size()) {
        *error = name + u" needs a number"_s;
        return false;
    }
    int v = 0;
    if (!ParseInt(args[++i], &v) || v < low || v > high) {
        *error = name + u" takes a whole number from "_s + QString::number(low) + u" to "_s + QString::number(high) +
                 u", not \""_s + args[i] + u'"';
        return false;
    }
    *value = v;
    return true;
}

// The depth setting: a number, or "all" for the whole site, which the top of the range means.
bool takeDepth(const QStringList& args, qsizetype& i, int* depth, QString* error)
{
    if (i + 1 < args.size() && args[i + 1] == u"all") {
        *depth = kWholeSiteDepth;
        ++i;
        return true;
    }
    int number = 0;
    if (i + 1 < args.size() && !ParseInt(args[i + 1], &number)) {
        *error = args[i] + u" takes a whole number from 0 to 5 or all, not \""_s + args[i + 1] + u'"';
        return false;
    }
    return takeNumber(args, i, 0, kWholeSiteDepth, depth, error);
}

bool takePath(const QStringList& args, qsizetype& i, QString* value, QString* error)
{
    if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
        *error = args[i] + u" needs a file name"_s;
        return false;
    }
    *value = args[++i];
    return true;
}

bool takeDeadLinkFile(const QStringList& args, qsizetype& i, QString* value, QString* error)
{
    if (!takePath(args, i, value, error)) {
        return false;
    }
    if (!DeadLinkFormatOf(*value)) {
        *error = u"--dead-link-file takes a file name ending in .txt or .xml, not \""_s + *value + u'"';
        return false;
    }
    return true;
}

bool takeFormat(const QStringList& args, qsizetype& i, OutputFormat* format, QString* error)
{
    if (i + 1 >= args.size()) {
        *error = args[i] + u" needs one of text, json, csv"_s;
        return false;
    }
    const QString name = args[++i];
    if (name == u"text") {
        *format = OutputFormat::Text;
    } else if (name == u"json") {
        *format = OutputFormat::Json;
    } else if (name == u"csv") {
        *format = OutputFormat::Csv;
    } else {
        *error = u"--format takes text, json or csv, not \""_s + name + u'"';
        return false;
    }
    return true;
}

bool takeExclusion(const QStringList& args, qsizetype& i, QList<QRegularExpression>* exclusions, QString* error)
{
    // An empty pattern would match every link: far more likely an unset variable in a script.
    if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
        *error = args[i] + u" needs a pattern"_s;
        return false;
    }
    const QString pattern = args[++i];
    QRegularExpression re(pattern);
    if (!re.isValid()) {
        *error = u"--exclude pattern \""_s + pattern + u"\" is not a valid regular expression: "_s +
                 re.errorString() + u" at offset "_s + QString::number(re.patternErrorOffset());
        return false;
    }
    re.optimize();
    exclusions->append(re);
    return true;
}

bool takeNotifyFormat(const QStringList& args, qsizetype& i, NotifyFormat* format, QString* error)
{
    static const QList<QPair<QString, NotifyFormat>> names{{u"json"_s, NotifyFormat::Json},
                                                          {u"wecom"_s, NotifyFormat::WeCom},
                                                          {u"dingtalk"_s, NotifyFormat::DingTalk},
                                                          {u"feishu"_s, NotifyFormat::Feishu}};
    const QString name = i + 1 < args.size() ? args[++i] : QString();
    for (const auto& [known, value] : names) {
        if (name == known) {
            *format = value;
            return true;
        }
    }
    *error = u"--notify-format takes json, wecom, dingtalk or feishu, not \""_s + name + u'"';
    return false;
}

bool takeAddress(const QStringList& args, qsizetype& i, QString* value, QString* error)
{
    if (i + 1 >= args.size() || !IsHttpUrl(args[i + 1].trimmed())) {
        *error = args[i] + u" needs an http:// or https:// address"_s +
                 (i + 1 < args.size() ? u", not \""_s + args[i + 1] + u'"' : QString());
        return false;
    }
    *value = args[++i].trimmed();
    return true;
}

// "I/N": this machine's part of the sites file, as a Kubernetes Indexed Job numbers its pods (from 0).
bool takeShard(const QStringList& args, qsizetype& i, int* index, int* count, QString* error)
{
    const QStringList parts = i + 1 < args.size() ? args[i + 1].split(u'/') : QStringList();
    int n = 0;
    int k = 0;
    if (parts.size() != 2 || !ParseInt(parts[0], &k) || !ParseInt(parts[1], &n) || n < 1 || k < 0 || k >= n) {
        *error = u"--shard takes I/N with 0 <= I < N, such as 0/4"_s +
                 (i + 1 < args.size() ? u", not \""_s + args[i + 1] + u'"' : QString());
        return false;
    }
    ++i;
    *index = k;
    *count = n;
    return true;
}

// What a run of several sites cannot do, and what only such a run can.
bool checkSitesOptions(const CliOptions& o, const QStringList& args, QString* error)
{
    if (o.sitesFile.isEmpty()) {
        for (const char* option : {"--overview", "--shard", "--sites-parallel"}) {
            if (args.contains(QLatin1StringView(option))) {
                *error = QLatin1StringView(option) + u" needs --sites"_s;
                return false;
            }
        }
        return true;
    }
    if (!o.site.isEmpty()) {
        *error = u"give either SITE or --sites FILE, not both"_s;
        return false;
    }
    if (!o.txtReport.isEmpty() || !o.htmlReport.isEmpty() || !o.xlsxReport.isEmpty() || !o.deadLinkFile.isEmpty()) {
        *error = u"with --sites, reports are written per site by --overview; --txt, --html, --xlsx and"
                 u" --dead-link-file name one file"_s;
        return false;
    }
    if (o.format == OutputFormat::Csv) {
        *error = u"with --sites, --format takes text or json"_s;
        return false;
    }
    return true;
}

} // namespace

QString CliUsage()
{
    return uR"(Usage: kelvara-check [options] SITE
       kelvara-check [options] --sites FILE

Checks the links of the website SITE (a home-page address such as www.example.com or
https://www.example.com), crawling it level by level from its home page, and prints the dead
links grouped under the page they were found on.

Options:
  --depth N        check depth 0 to 5 (default 1): 0 the home page alone, 1 its links, and
                   so on; 5 or all checks the whole site, however many levels deep it is
  --timeout S      seconds allowed for one request (default 10)
  --subdomains     count pages on subdomains as pages of the site
  --show-repeats   add a node for every repeated link, not only the first
  --link-text      show the anchor text after each link
  --resources      also check images, scripts, style sheets, frames and media; each such
                   link is marked with its kind (【图片】, 【脚本】, 【样式】, 【框架】, 【媒体】, 【资源】)
  --no-content-check
                   count a page that answers normally as valid even when it is a missing
                   page in disguise (a content dead link, 内容死链: its text is the host's
                   "page not found" text, or it ends where every missing address of the host
                   is sent, such as the home page); without this option such pages are dead
  --render M       read pages as a browser draws them once their scripts have run: auto
                   (default) only pages whose HTML looks built by scripts (a framework's app
                   mount point, next to no text or links beside scripts, a <noscript>
                   notice, a router's hash links), always every page of the site, or
                   never; such a page's links, hash routes (#/news/1) included, are taken
                   from the drawn page, and a route that draws the app's "not found" view
                   is a content dead link. Needs kelvara-render (Qt WebEngine); a page that
                   cannot be drawn is read as its HTML and its status text says so
  --parallel N     requests in flight at most, 1 to 128 (default 128); fewer go to a host
                   that answers slower under load or asks us to slow down
  --txt FILE       also write the result list as a text report
  --html FILE      also write the result list as an Html report
  --xlsx FILE      also write the result list as a spreadsheet
  --dead-only      reports hold the dead-link list instead of the full list
  --dead-link-file FILE
                   also write the dead links of the site's own hosts (its subdomains too with
                   --subdomains, never an external link) for the search engines' dead-link
                   submission (死链提交): FILE.txt holds one URL a line, FILE.xml a sitemap
                   <urlset>; UTF-8, each URL once, as a browser requests it. Over 50,000 URLs
                   or 10 MB the list goes on in dead_2.txt, dead_3.txt … beside dead.txt. Put
                   the files at the site's root and submit their addresses on the engine's
                   webmaster platform.
  --format F       what goes to standard output: text (default), json or csv
  --exclude REGEX  never request a link whose resolved URL matches REGEX (anywhere in it, Perl
                   syntax); it is listed as excluded ("已排除"). May be given several times.
  --resume         continue the last unfinished check of SITE where it stood, with the
                   settings it was started with (other settings given are not used); pages
                   it had read are not asked for again. When there is none, or another
                   program is running it now, say so and exit with 2
  --resume-or-start
                   the same, but check SITE from the start when nothing can be resumed
  --no-history     neither keep this check on disk nor compare it with the last one
  --history WHERE  keep checks in WHERE instead: an SQLite file, or a PostgreSQL database
                   (postgresql://user:password@host:port/database) that several machines share
  --notify URL     after a check that found dead links new since the last one (or mended
                   ones), post them to URL; a post that fails is said on standard error and
                   changes nothing else
  --notify-format F
                   what is posted: json (default; {"site", "checked", "previous", "newDead":
                   [{url, statusText, parent}], "fixed": [urls]}), or the text message of a
                   group robot: wecom (企业微信), dingtalk (钉钉), feishu (飞书)
  --sites FILE     check every site listed in FILE (one a line; blank lines and lines
                   starting with # are skipped) instead of one SITE, several at once; each
                   site gets its own history, comparison and --notify post
  --sites-parallel N
                   sites checked at the same time, 1 to 64 (default 4); --parallel is the total
                   of them all, shared evenly
  --shard I/N      check only every N-th site of FILE, starting at the I-th (from 0): what a
                   Kubernetes Indexed Job hands its pods as JOB_COMPLETION_INDEX
  --overview FILE  write an Html page with a row and a bar of dead and new dead links per
                   site; each site's own Html report is written beside it (FILE-1-host.html …)
  --help           show this help
  --version        show the program's version

While it runs, progress goes to standard error, so standard output holds only the result.
Ctrl-C stops the run at its next stop point and prints what was found so far; --resume
continues it later. Checks are kept in ~/.local/share/kelvara/history.sqlite (the last 20 of
each site that hold results; readable by the user alone). A site is one site however it is
typed: www.example.com, http://www.example.com/, www.example.com:80 and
https://www.example.com:443/ share their checks. A check another program is running (the
window, or kelvara-check on this or another machine sharing the history) is never resumed,
overwritten or deleted. A finished check is compared with the last finished one of the same
site and settings (--show-repeats, --link-text and --parallel aside), and the dead links that
are new and those mended since are reported.

Formats:
  text  the dead links grouped under the page they were found on, then the excluded links the
        same way, then one summary line
  json  one UTF-8 document: {"settings": {site, depth, timeout, subdomains, showRepeats, linkText,
        parallel, resources, contentCheck, render, exclude}, "summary": {links, tested, dead, timedOut,
        excluded, rendered, finished, change: {previous, newDead, fixed} when an earlier check was kept},
        "links": [one object per link node, each page followed by the links found on it]}
  csv   the same links, one row each after a header line; UTF-8, RFC 4180 quoting, CRLF line ends

Fields of a link (json keys, csv columns, in this order):
  url          the resolved address
  class        valid, dead, timeout, unprobed or excluded
  status       the same in words: 有效链接, 死链接, 超时链接, 未检测, 已排除
  statusText   what became of the request: the server's phrase of a valid link ("OK"); an HTTP
               error with its code and meaning ("404 Not Found（页面不存在）"); why nothing
               answered ("无法解析域名", "连接被拒绝", "证书已过期", "重定向次数过多" ...);
               "查询超时" for a timeout; for a content dead link, why it is one
               ("内容死链：跳转到首页"); null/empty when not requested
  queryTimeMs  milliseconds the request took; null/empty when not requested
  depth        0 for the home page, 1 for its links, and so on
  parent       url of the page the link was found on; null/empty for the home page
  linkText     the anchor's inner text; only with --link-text
  kind         what the link points at: page, image, script, style, frame, media or other
               (a resource of another kind, such as a font or a manifest); always page
               without --resources
  httpStatus   the final HTTP status code as a number; null/empty when nothing answered
               (or not requested)
  deadKind     for a dead link, which kind: protocol (the status says so, or no answer
               came) or content (a content dead link); null/empty for every other link
  rendered     true when the page was read (or judged) as the browser drew it

Certificates: https is verified against the system's CA store, or against SSL_CERT_FILE (a PEM
bundle) and SSL_CERT_DIR (a hashed folder) when set; one that cannot be read stops the check.

With --sites: text gives one table (site, links, dead, new dead, mended, time, state) and a
summary line; json gives JSON Lines, the document above for each site as it finishes and last
{"sitesSummary": {sites, withDead, unreachable, failed, dead, newDead, fixed, elapsedMs, finished}}.
A site whose home page cannot be read is a row with the reason, never the end of the run.

Schedule: the package installs a systemd user service and timer template that check a sites
file once a week: list the sites in ~/.config/kelvara/NAME.sites, put further options in
~/.config/kelvara/NAME.env as KELVARA_OPTIONS=... (say --depth all --notify URL), then
  systemctl --user enable --now kelvara-check@NAME.timer
  loginctl enable-linger $USER      (so that it runs while you are not logged in)
The overview goes to ~/.local/share/kelvara/overview/NAME/index.html; the log is in
journalctl --user -u kelvara-check@NAME; systemctl --user start kelvara-check@NAME checks now.

Exit status: 0 when no dead link was found, 1 when some were or the home page could not be
read (with --sites: on any site, or a site could not be checked), 2 for a usage error, a site
that cannot be checked, a sites file or a certificate setting that cannot be read, or --resume
with nothing to resume.
)"_s;
}

bool ParseCliOptions(const QStringList& args, CliOptions* o, QString* error)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        bool ok = true;
        if (a == u"--help" || a == u"-h") {
            o->help = true;
        } else if (a == u"--version") {
            o->version = true;
        } else if (a == u"--depth") {
            ok = takeDepth(args, i, &o->settings.depth, error);
        } else if (a == u"--timeout") {
            ok = takeNumber(args, i, 1, 3600, &o->settings.timeout, error);
        } else if (a == u"--parallel") {
            ok = takeNumber(args, i, 1, kMaxParallel, &o->settings.parallel, error);
        } else if (a == u"--subdomains") {
            o->settings.subdomains = true;
        } else if (a == u"--show-repeats") {
            o->settings.noRepeats = false;
        } else if (a == u"--link-text") {
            o->settings.linkText = true;
        } else if (a == u"--resources") {
            o->settings.resources = true;
        } else if (a == u"--no-content-check") {
            o->settings.contentCheck = false;
        } else if (a == u"--resume") {
            o->resume = true;
        } else if (a == u"--resume-or-start") {
            o->resume = true;
            o->resumeOrStart = true;
        } else if (a == u"--no-history") {
            o->history = false;
        } else if (a == u"--history") {
            ok = takePath(args, i, &o->historyLocation, error);
        } else if (a == u"--notify") {
            ok = takeAddress(args, i, &o->notifyUrl, error);
        } else if (a == u"--notify-format") {
            ok = takeNotifyFormat(args, i, &o->notifyFormat, error);
        } else if (a == u"--sites") {
            ok = takePath(args, i, &o->sitesFile, error);
        } else if (a == u"--sites-parallel") {
            ok = takeNumber(args, i, 1, 64, &o->sitesParallel, error);
        } else if (a == u"--shard") {
            ok = takeShard(args, i, &o->shardIndex, &o->shardCount, error);
        } else if (a == u"--overview") {
            ok = takePath(args, i, &o->overview, error);
        } else if (a == u"--dead-only") {
            o->deadOnly = true;
        } else if (a == u"--txt") {
            ok = takePath(args, i, &o->txtReport, error);
        } else if (a == u"--html") {
            ok = takePath(args, i, &o->htmlReport, error);
        } else if (a == u"--xlsx") {
            ok = takePath(args, i, &o->xlsxReport, error);
        } else if (a == u"--dead-link-file") {
            ok = takeDeadLinkFile(args, i, &o->deadLinkFile, error);
        } else if (a == u"--render") {
            const std::optional<RenderMode> mode = i + 1 < args.size() ? ParseRenderMode(args[++i]) : std::nullopt;
            ok = mode.has_value();
            if (ok) {
                o->settings.render = *mode;
            } else {
                *error = u"--render takes auto, always or never"_s;
            }
        } else if (a == u"--format") {
            ok = takeFormat(args, i, &o->format, error);
        } else if (a == u"--exclude") {
            ok = takeExclusion(args, i, &o->settings.exclusions, error);
        } else if (a.startsWith(u'-') && a.size() > 1) {
            *error = u"unknown option "_s + a;
            ok = false;
        } else if (!o->site.isEmpty()) {
            *error = u"only one SITE may be given"_s;
            ok = false;
        } else {
            o->site = a;
        }
        if (!ok) {
            return false;
        }
    }
    if (o->help || o->version) {
        return true;
    }
    if (o->resume && !o->history) {
        *error = u"--resume continues a check kept in the history, which --no-history leaves out"_s;
        return false;
    }
    if (!o->history && !o->historyLocation.isEmpty()) {
        *error = u"--history and --no-history exclude each other"_s;
        return false;
    }
    if (!checkSitesOptions(*o, args, error)) {
        return false;
    }
    if (!o->sitesFile.isEmpty()) {
        return true;
    }
    const QString site = o->site.trimmed();
    if (site.isEmpty()) {
        *error = u"no SITE given"_s;
        return false;
    }
    switch (FindSiteAddressFault(site)) {
    case SiteAddressFault::Scheme:
        *error = u"SITE must be an http:// or https:// address, not \""_s + site + u'"';
        return false;
    case SiteAddressFault::Port:
        *error = u"SITE names a port that is not 1 to 65535: \""_s + site + u'"';
        return false;
    case SiteAddressFault::NoHost:
        *error = u"SITE names no host: \""_s + site + u'"';
        return false;
    case SiteAddressFault::Blank:
    case SiteAddressFault::None:
        break;
    }
    return true;
}
