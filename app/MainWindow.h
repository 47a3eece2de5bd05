#pragma once
// The program's only window. Its skeleton comes from MainWindow.xaml (the
// generated part holds the named elements); everything inside is built in
// code by the subsystems, each a group of this class's methods in its own
// folder: shell/ (start, rail, theme, settings, sign-in, signed-in state,
// network), chats/, composer/, notify/, contacts/, groups/, calls/,
// favorites/, settings/.
//
// How handlers hold the window, one rule everywhere:
// - A handler that is kept to run later (an element's event, a timer tick, a
//   card's close action, a callback of the service or the realtime client,
//   work posted to the dispatcher) holds the window weakly, through
//   plat::weak_handler(weak_from_this(), ...) or a weak_ptr it locks, and does
//   nothing once the window is gone. Elements, timers and posted work can all
//   outlive the window, so no handler captures a plain `this`.
// - A coroutine method holds the window for its own run
//   (`auto strong = shared_from_this();`) and, after each co_await, goes on only
//   while m_session is still the session it started in.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/MainWindow.g.h"
#include "calls/CallRecords.h"
#include "calls/CallScreen.h"
#include "common/ChatRecords.h"
#include "chats/ReplyState.h"
#include "common/BitmapCache.h"
#include "common/Coalescer.h"
#include "common/PresenceDots.h"
#include "composer/ComposerRecords.h"
#include "contacts/ContactRecords.h"
#include "favorites/FavRecords.h"
#include "groups/GroupRecords.h"
#include "notify/MessageAlerts.h"
#include "notify/WindowIcon.h"
#include "platform/async/DispatcherTimer.h"
#include "platform/async/EventToken.h"
#include "platform/async/FireAndForget.h"
#include "platform/async/IAsyncOperation.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/Image.h"
#include "platform/ui/XamlReader.h"
#include "service/SocketClient.h"
#include "settings/DeviceRecords.h"
#include "common/AppSettings.h"

namespace plat {
class StorageFile;
namespace ui {
class ContentDialog;
class MenuFlyout;
}  // namespace ui
namespace media {
class MediaCapture;
class MediaPlayer;
}  // namespace media
}  // namespace plat

namespace winrt::VeltraIM::implementation {

// The parts of an open remark dialog that its save reaches after the wait.
struct RemarkDialogView {
    std::weak_ptr<plat::ui::Border> card;
    std::weak_ptr<plat::ui::TextBox> box;
    std::weak_ptr<plat::ui::TextBlock> error;
};

class MainWindow : public MainWindowGenerated, public std::enable_shared_from_this<MainWindow> {
public:
    using Sender = std::shared_ptr<plat::ui::DependencyObject>;

    // Makes the window and runs its whole set-up. The set-up needs the window
    // to be owned already: its handlers hold it weakly.
    static std::shared_ptr<MainWindow> Create();
    MainWindow();
    ~MainWindow() override;

    // Loads MainWindow.xaml once; later calls do nothing.
    void InitializeComponent();
    // Stores the named elements and attaches the markup's event bindings.
    void Connect(const plat::ui::MarkupResult& markup);

    // ---- shell: construction, rail, theme, settings (shell/) ----------------
    void SelectNav(int page);
    void OnNavChatsClick(const Sender&, const plat::ui::RoutedEventArgs&);
    void OnNavContactsClick(const Sender&, const plat::ui::RoutedEventArgs&);
    void OnNavCallsClick(const Sender&, const plat::ui::RoutedEventArgs&);
    void OnNavFavoritesClick(const Sender&, const plat::ui::RoutedEventArgs&);
    void OnNavExtraClick(const Sender&, const plat::ui::RoutedEventArgs&);
    void OnNavSettingsClick(const Sender&, const plat::ui::RoutedEventArgs&);
    void OnThemeToggleClick(const Sender&, const plat::ui::RoutedEventArgs&);
    void ResolveTheme();
    bool ThemeFollowsDesktop() const;
    void ApplyTheme(bool dark);
    void ApplyTitleBarTheme(bool dark);
    void LoadSettings();
    void SaveSettings();
    void LoadDemoData();

    // ---- shell: sign-in screens and the signed-in state ----------------------
    void SetLoginMode(bool codeMode);
    void SetLoginError(const std::u16string& text);
    void SetLoginBusy(bool busy);
    std::shared_ptr<plat::ui::Border> FindLoginField(const std::shared_ptr<plat::ui::UIElement>& element);
    void OnLoginFieldFocused(const Sender& sender);
    void OnLoginFieldBlurred(const Sender& sender);
    void TogglePasswordReveal();
    // Empties the password and the SMS code and hides the password again.
    void ClearLoginSecrets();
    plat::fire_and_forget DoLogin();
    plat::fire_and_forget DoSendCode();
    void OnCodeCountdownTick();
    void EnterApp();
    void ResetToSignIn();
    // Empties or hides what the pages, panels and badges show of the account that leaves.
    void ClearSignedInPages();
    // Points the service's sign-in-lost hook at this session of the window.
    void HookSignInLost();
    void OnSignInLost();
    void RefreshMeAvatar();
    plat::fire_and_forget RefreshProfiles();
    void HookNetworkStatus();
    void HandleNetworkChange();
    plat::fire_and_forget ThrottledResync();
    // ResyncConversations for a chat the list lacks: now, or coalesced into
    // one after the one running or started within the last second.
    void ResyncSoon();
    void OnActivated(const plat::ui::WindowActivatedEventArgs& args);
    void OnLogoutClick(const Sender&, const plat::ui::RoutedEventArgs&);

    // ---- overlay layer -------------------------------------------------------
    void ShowOverlay(const std::shared_ptr<plat::ui::UIElement>& content);
    void HideOverlay();
    void OnOverlayTapped(const plat::ui::TappedRoutedEventArgs& args);

    // ---- chats (chats/) -------------------------------------------------------
    void RenderConvList();
    // The rows of m_convRows back into ConvListPanel in display order, each
    // shown by the filter, with the divider after the pinned ones.
    void PlaceConvRows();
    void RefreshConvRows();
    void UpdateConvRow(int index);
    void UpdateConvRowBackgrounds();
    // Recolours the presence dot of that conversation's row, when it has one.
    void UpdateConvRowPresence(int index);
    // Indices of m_convs in display order: pinned first, then the latest; ties keep their order.
    std::vector<int> ConvDisplayOrder() const;
    void OnConvRowTapped(const Sender& sender);
    void RenderMessages();
    void OpenConversation(int index);
    // Finds or makes the chat with that peer or group and opens it on the chats page.
    void OpenOrCreateChat(std::int64_t targetId, const std::u16string& name, const std::u16string& avatar, bool isGroup,
                          const std::u16string& accountNo, const std::u16string& signature);
    // Opens as OpenConversation does but keeps the reply and the attachments
    // being written: a list reload shows the chat the user is in again.
    void ReopenConversation(int index);
    // The index of the chat with that peer or group, or -1.
    int FindConv(std::int64_t targetId, bool isGroup) const;
    // A chat made here has no service id until it exists there: a send's
    // reply names it, and it is kept (never replacing a known id).
    void KeepConversationId(ChatRef chat, const plat::JsonObject& sendReply);
    // The chat's service id; when none is known, looked up in the service's
    // list and kept. 0 when the service has no such chat, the lookup failed
    // or the session ended meanwhile.
    plat::IAsyncOperation<std::int64_t> LearnConversationId(ChatRef chat);
    // The open chat's target; work that runs later finds the chat by it.
    ChatRef OpenChatRef() const;
    // The chat at index, held by its key for work that acts later.
    HeldChat HoldChat(int index) const;
    // Where the held chat is now, or -1 when it is gone or the session changed.
    int FindHeldChat(const HeldChat& held) const;
    // A handler for the chat at index that runs later: it acts on that chat
    // wherever the list has moved it, and on nothing when the chat is gone,
    // the session changed or the window closed; a card's handler then closes
    // its card.
    std::function<void()> ForHeldChat(int index, std::function<void(MainWindow&, int)> act, bool closesCard = false);
    // What opening and reopening share: the header, the panels, the requests.
    void ShowOpenConversation(int index);
    void ShowChatHeader(const ConvItem& conv);
    void ApplyChatBackground();
    void ClearReply();
    plat::fire_and_forget LoadHistory(int index);
    // The note over the message area that the open chat's history failed to
    // load; shown while it has not loaded since.
    void RenderHistoryNote();
    // One read mark in flight per conversation; what asks meanwhile is
    // covered by one more after it.
    plat::fire_and_forget MarkConversationRead(int index);
    std::unordered_map<std::int64_t, veltra::Coalescer> m_readMarks;
    std::uint64_t m_readMarksSession = 0;
    // The open chat shown again: read as opening it reads it.
    void ReadShownConversation();
    void ApplyDetailPanelVisibility();
    // Rebuilds the detail column of the open chat from its record.
    void RenderDetailPanel();
    // The detail column's buttons and the confirmations in front of its actions
    // (chats/DetailPanel.cpp); the actions themselves (chats/DetailActions.cpp)
    // find their chat again by its target after every reply.
    void OnDetailActionButton(int index, int action);
    void ConfirmClearHistory(int index);
    void ConfirmBlockContact(int index, bool blocked);
    void ConfirmDeleteChat(int index);
    plat::fire_and_forget SetConvMuted(int index, bool muted);
    plat::fire_and_forget SetConvPinned(int index, bool pinned);
    plat::fire_and_forget ClearChatHistory(int index);
    plat::fire_and_forget ToggleBlockContact(int index, bool blocked);
    plat::fire_and_forget DeleteGroupChat(int index);
    plat::fire_and_forget DeleteFriendChat(int index);
    // Takes the chat at that index out of the list and opens the one now in
    // the open chat's place, or clears the view when none is left.
    void RemoveConversation(int index);
    // Chat keys whose clear or delete awaits its reply: a second confirm does nothing.
    std::unordered_set<std::u16string> m_detailActionsRunning;
    // Pins and mutes set here and still on their way: a list asked for
    // meanwhile may not hold them yet.
    std::uint64_t m_convFlagChanges = 0;
    int m_convFlagsSending = 0;
    // Names given here (a remark saved): a list asked for before may still
    // hold the old one.
    std::uint64_t m_convNameChanges = 0;
    // The background picker (chats/ChatBackgrounds.cpp).
    void ShowBgPicker(int chatIndex);
    void OnBgPresetTapped(int chatIndex, const std::u16string& preset);
    void UpdateConvRowAvatar(int index);
    // The list builds rows only for its entries near the view: the entries in
    // display order with their places, and the rows of those in reach built
    // (null in m_convRows for the others).
    struct ConvSlot {
        int conv = -1;  // the index in m_convs; -1 for the divider
        bool shown = true;
        double top = 0;
        double height = 0;
    };
    void LayOutConvSlots();
    void PlaceConvWindow();
    void HookConvListScroll();
    void OnConvListViewChanged();
    std::vector<ConvSlot> m_convSlots;
    std::vector<bool> m_convShown;  // by conversation index, as last laid out
    double m_convListHeight = 0;
    double m_convRowHeight = 0;
    double m_convBuiltFrom = 0;
    double m_convBuiltTo = 0;
    plat::ui::Thickness m_convListPadding{};
    bool m_convListHooked = false;
    bool ConvMatchesFilter(int index) const;
    void ApplyConvFilter();
    void UpdateFilterTabs();
    void ShowConvListStatus(const std::u16string& text);
    plat::fire_and_forget LoadConversations();
    // Puts a loaded, non-empty list in place and starts what follows a load.
    void ApplyLoadedConversations(std::vector<ConvItem> convs);
    void ScheduleConvReload();
    plat::fire_and_forget PrefetchHistories();
    std::uint64_t m_prefetchSeq = 0;
    // Histories that failed to load are asked again after a back-off that
    // grows while any still fails, and starts short again once none does.
    void ScheduleHistoryRetry();
    void RetryFailedHistories();
    void NoteHistoryLoaded();
    plat::DispatcherTimer m_historyRetryTimer{nullptr};
    std::int32_t m_historyRetryDelayMs = 0;
    std::uint64_t m_historyRetrySession = 0;
    plat::fire_and_forget LoadGroupConvAvatars(int index, std::int64_t groupId);
    // A group chat's member collage is asked for once its row is built, and
    // only a few at a time.
    void AskGroupConvAvatars(std::int64_t groupId);
    void RunGroupConvAvatarQueue();
    std::deque<std::int64_t> m_collageQueue;
    std::unordered_set<std::int64_t> m_collageAsked;
    int m_collageInFlight = 0;
    std::uint64_t m_collageSession = 0;
    // The realtime channel's events (chats/RealtimeDispatch.cpp) and the
    // catch-up after a reconnection (chats/Resync.cpp).
    plat::fire_and_forget ResyncConversations();
    // Puts a refetched page's unseen messages into the chat at index.
    void ResyncApplyPage(int index, const plat::JsonObject& reply, std::int64_t me);
    void StartRealtime();
    // An event as it arrived. A pushed message's long text is copied out of
    // it on the thread that read it, so the window's thread only moves it.
    struct RealtimeEvent {
        RealtimeEvent(std::u16string eventName, plat::JsonObject eventData)
            : name(std::move(eventName)), data(std::move(eventData))
        {}
        std::u16string name;
        plat::JsonObject data;
        std::optional<std::u16string> text;
    };
    using RealtimeBatch = std::vector<RealtimeEvent>;
    void HandleRealtimeEvent(const std::u16string& name, const plat::JsonObject& data);
    // Events that arrived together, in order.
    void HandleRealtimeEvents(RealtimeBatch batch);
    // What arrives at once is worked through in slices of a few milliseconds,
    // in order, the list and the open chat drawn once a slice; the rest waits
    // for a slice posted behind the loop's own work (input, paint).
    void RunRealtimeSlice(std::int64_t sliceStartNs);
    void QueueRealtimeSlice();
    void DispatchRealtimeEvent(const std::u16string& name, const plat::JsonObject& data,
                               std::optional<std::u16string> text = std::nullopt);
    void FlushRealtimeSlice();
    // Frees handled batches on the pool; `all` also when there are few.
    void ReleaseSpentRealtimeBatches(bool all);
    // Shows the open chat's `count` newest messages and trims it.
    void ShowAppendedRows(int index, std::size_t count);
    // Batches as they arrived; the front one's events from m_realtimeNext on wait.
    std::deque<RealtimeBatch> m_realtimeBacklog;
    std::size_t m_realtimeNext = 0;
    // Handled batches, kept until there are enough to be worth one hand-over.
    std::vector<RealtimeBatch> m_realtimeSpent;
    std::size_t m_realtimeSpentEvents = 0;
    std::uint64_t m_realtimeSession = 0;
    bool m_realtimeSliceQueued = false;
    bool m_realtimeTurnOpen = false;
    std::int64_t m_realtimeTurnStartNs = 0;
    // The clock the slices are timed with (tests tick it per reading).
    std::function<std::int64_t()> m_realtimeClock;
    // What the last slice's drawing took on that clock; the next one handles for what the turn has left.
    std::int64_t m_realtimeDrawNs = 0;
    std::int64_t RealtimeHandlingBudgetNs() const;
    // What a slice has done and draws at its end.
    struct RealtimeSliceWork {
        std::vector<int> touched;                  // chats whose row changed, in order
        std::unordered_map<int, std::size_t> appended;  // chat -> messages appended to it
        std::vector<int> seen;                     // chats read here while messages came
        std::unordered_map<std::int64_t, bool> presence;  // user -> last state
        std::set<std::pair<std::int64_t, bool>> readBy;   // (target, group) whose own messages were read
        std::vector<std::pair<int, std::u16string>> toasts;  // chat -> preview of its newest message, in order
        bool reorder = false;
        std::size_t textUnits = 0;       // of the messages appended
        std::optional<std::int64_t> me;  // the signed-in user's id, read once a slice
    };
    RealtimeSliceWork m_realtimeSlice;
    void TouchConvInSlice(int index);
    // `text`: the message's text, when copied out of data already.
    void HandlePushedMessage(const plat::JsonObject& data, std::optional<std::u16string> text = std::nullopt);
    // Own messages the service holds (chats/StoredCopies.cpp): the stored
    // copy (moved from) takes the place of the own message posted under its
    // client id that has no server id yet; false, stored untouched, when the
    // chat holds none. A pushed own message does so in its chat. Before a
    // resend the service's newest page is asked: true when it holds the
    // message, which is then not to be sent.
    bool TakeStoredCopy(int convIndex, UiMsg& stored);
    void TakePushedOwnCopy(const plat::JsonObject& data, std::int64_t me);
    plat::IAsyncOperation<bool> TakeStoredCopyFromService(ChatRef chat, std::u16string clientId);
    // Pushed messages of chats the list did not hold: once a list load brings
    // their chats, each gets the toast it would have had.
    void ToastHeldPushes();
    std::vector<plat::JsonObject> m_heldPushes;
    std::uint64_t m_heldPushesSession = 0;
    void HandlePresence(const plat::JsonObject& data, bool nameSaysOnline);
    void HandleReadReceipt(const plat::JsonObject& data);
    void MarkOwnMessagesRead(std::int64_t targetId, bool isGroup);
    // RefreshConvRows once the events already posted are handled: a burst of
    // messages re-orders the list once, not once a message.
    void RefreshConvRowsSoon();
    bool m_convRowsRefreshPending = false;
    // The user sees the chat at index: it is open on the chats page of the
    // window, which is in front and not minimised.
    bool IsViewingConv(int index);
    // The chat at index is open and the chats page shows it.
    bool IsShowingConv(int index);
    // Revoking and forwarding a message (chats/Revoke.cpp, chats/Forward.cpp).
    plat::fire_and_forget RevokeMessage(UiMsg msg);
    void MarkMessageRevoked(std::int64_t serverId, bool byMe);
    void ForwardMessagePicker(const UiMsg& msg);
    void ForwardMessageTo(const UiMsg& msg, const std::shared_ptr<plat::ui::ContentDialog>& dialog,
                          const plat::ui::ItemClickEventArgs& args);
    plat::fire_and_forget ForwardMessage(UiMsg msg, std::int64_t friendId);
    // The message view: one row per message of the open chat, in order
    // (chats/MessageView.cpp), and the bubble inside each row (chats/Bubbles.cpp).
    std::shared_ptr<plat::ui::UIElement> MakeMessageRow(UiMsg& msg, double bubbleWidth);
    // A chat keeps its newest messages, the open one as many rows (chats/MessageView.cpp):
    // that chat within its bounds, then all chats within theirs.
    void TrimKeptMessages(int index);
    void TrimKeptChat(int index);
    void TrimKeptHistory();
    // Messages whose kept bytes were counted: the trims count what changed, not all kept.
    std::uint64_t m_keptMessagesWeighed = 0;
    void AppendMessageRow(int index);
    void UpdateMessageRowStatus(int index);
    void RebuildMessageRow(int index);
    // A long chat builds only the rows near its view; the others stand in
    // with their room. Builds those the view has come near, keeping what
    // the user reads in place, and those around one message (to show it).
    void PlaceMessageRows();
    void BuildMessageRowsNear(std::size_t index);
    // New messages' rows wait as stand-ins until placed: a short chat builds
    // them all, a long one those near its view, the view kept at the newest.
    std::shared_ptr<plat::ui::UIElement> MakeMessageRowStandIn(UiMsg& msg);
    void PlaceNewMessageRows();
    bool IsMessageRowBuilt(std::size_t index);
    bool BuildMessageRows(std::size_t begin, std::size_t end, std::vector<std::size_t>& built);
    // Gives the built rows among [begin, end) the bubble width of now; true when one had another.
    bool FitMessageRows(std::size_t begin, std::size_t end);
    void NoteBuiltRowHeights(const std::vector<std::size_t>& built);
    // The bubble a tap in the message panel came from, with the index of its
    // message in the open chat; null when it came from no bubble.
    std::shared_ptr<plat::ui::FrameworkElement> TappedBubble(const plat::ui::GestureRoutedEventArgs& args,
                                                             int& index);
    // The view form reads the names where they are held, valid until the
    // member cache or the contacts change.
    bool LookupSenderInfo(std::int64_t groupId, std::int64_t userId, std::u16string_view& name,
                          std::u16string_view& avatarUrl) const;
    bool LookupSenderInfo(std::int64_t groupId, std::int64_t userId, std::u16string& name,
                          std::u16string& avatarUrl) const;
    // Who sent a message of a group, as its row and quotes name it: the kept
    // members' or contacts' name and picture, else what the record says,
    // never the group's own; with no name at all "用户#" and the id, made in
    // numbered. The views are valid as LookupSenderInfo's and while msg and
    // numbered live.
    void GroupSenderOf(std::int64_t groupId, const UiMsg& msg, std::u16string& numbered, std::u16string_view& name,
                       std::u16string_view& avatarUrl) const;
    double BubbleMaxWidth() const;
    void ScrollToBottom();
    std::shared_ptr<plat::ui::UIElement> MakeBubbleInner(const UiMsg& msg, double width);
    std::shared_ptr<plat::ui::UIElement> MakeFileContent(const UiMsg& msg);
    std::shared_ptr<plat::ui::UIElement> MakeImageBubble(const UiMsg& msg, double width);
    std::shared_ptr<plat::ui::UIElement> MakeImageSetBubble(const UiMsg& msg, double width);
    // A collapsed image set: its card stack, or the failure mark over it.
    std::shared_ptr<plat::ui::UIElement> MakeImageSetStack(const UiMsg& msg, double width);
    // The failure mark of an image set; a tap on tapTarget sends the set again.
    std::shared_ptr<plat::ui::Border> MakeImageSetFailure(std::int64_t rowKey, plat::ui::Panel& tapTarget);
    // A local picture that cannot be read shows its sent copy instead.
    void OnBubbleImageFailed(const std::weak_ptr<plat::ui::Image>& image, const std::u16string& fallbackUri,
                             const std::u16string& key, int decodeWidth);
    std::shared_ptr<plat::ui::BitmapImage> GetCachedBitmap(const ImageSetItem& item);
    void ToggleImageSetExpanded(std::int64_t rowKey);
    // After a throw: the next picture of the set comes to the front.
    void AdvanceSetCard(std::int64_t rowKey);
    void RetryImageUpload(const std::u16string& localKey, int convIndex);
    std::shared_ptr<plat::ui::UIElement> MakeQuoteCard(const UiMsg& msg);
    // Opening what a bubble shows: pictures, sounds and clips, files.
    void ShowImageViewer(const std::u16string& url);
    void ShowImageGallery(const std::vector<std::u16string>& urls, int index);
    void PlayMedia(const std::u16string& url);
    // Signing out silences what the account was playing.
    void StopMediaPlayback();
    // Downloads under way, by chat key and row key; and the largest one taken
    // (the body streams to disk; tests lower it).
    std::unordered_set<std::u16string> m_downloadsRunning;
    // The last tap on a file card, to know the second click of a double click.
    struct CardTap {
        std::int64_t rowKey = 0;
        std::int64_t atMs = 0;
    } m_lastFileCardTap;
    bool IsSecondClickOnFileCard(std::int64_t rowKey);
    std::uint64_t m_downloadLimitBytes = 512ull * 1024 * 1024;
    plat::fire_and_forget OpenFileAttachment(int convIndex, std::int64_t rowKey, std::u16string localPath,
                                             std::u16string url, std::u16string fileName);
    void OnChatSizeChanged(const Sender&, const plat::ui::SizeChangedEventArgs&);
    void OnMessagesSizeChanged(const Sender&, const plat::ui::SizeChangedEventArgs&);
    void OnChatViewChanged(const Sender&, const plat::ui::ScrollViewerViewChangedEventArgs&);
    void OnConvSearchChanged(const Sender& sender, const plat::ui::TextChangedEventArgs&);
    void OnFilterTabTapped(const Sender& sender);
    // The chat search over the loaded messages of a chat (chats/ChatSearch.cpp).
    void ShowChatSearch(int index);
    // The message menu and the bubble gestures (chats/MessageMenu.cpp).
    // Right and double taps on the bubbles, handled by the message panel.
    void OnMessageRightTapped(const Sender&, const plat::ui::GestureRoutedEventArgs& args);
    void OnMessageDoubleTapped(const Sender&, const plat::ui::GestureRoutedEventArgs& args);
    // Own, delivered and at most 130 s old at nowMs (whole seconds), or of unknown age.
    static bool IsRevocable(const UiMsg& msg, std::int64_t nowMs);
    std::shared_ptr<plat::ui::MenuFlyout> MakeMessageMenu(const UiMsg& msg);
    void ShowMessageMenu(const std::shared_ptr<plat::ui::FrameworkElement>& target, const UiMsg& msg);
    void OnBubbleDoubleTapped(const UiMsg& msg);
    void CopyMessageText(const UiMsg& msg);
    plat::fire_and_forget DeleteMessage(std::int64_t rowKey);
    // Removes the message from that chat, and its row when the chat is open.
    void RemoveMessage(int convIndex, std::int64_t rowKey);
    // Replies (chats/Replies.cpp).
    void BeginReply(const UiMsg& msg);
    // "我", the group sender's name, the chat's title, or "对方" with no chat open.
    std::u16string SenderLabelOf(const UiMsg& msg) const;
    void ShowReplyBar();
    // Jumping to a message of the open chat (chats/JumpToMessage.cpp).
    plat::fire_and_forget JumpToMessage(std::int64_t messageId);
    bool ScrollToMessage(std::int64_t messageId);
    void HighlightMessageRow(const std::shared_ptr<plat::ui::FrameworkElement>& element);
    // Pictures in the overlay (chats/ImageViewer.cpp).
    void ShowGalleryImage(const std::shared_ptr<plat::ui::Image>& image, const std::vector<std::u16string>& urls,
                          int position);
    std::shared_ptr<plat::ui::Button> MakeGalleryNavButton(bool left);
    // chat-prefs.json: per-chat backgrounds and blocked flags (chats/ChatPrefs.cpp).
    // Change the maps through SetChatBg and SetChatBlocked: they read the file
    // before the first change, so a save never drops entries not yet read.
    // Backgrounds belong to the machine; blocked flags to the account that set them.
    std::u16string ChatPrefsPath();
    // Replaces both maps with the file's content, the blocked flags of the
    // signed-in account only (at sign-in and every successful list load).
    void LoadChatPrefs();
    // The signed-in account itself blocked this peer on this machine.
    bool IsPeerBlockedHere(std::int64_t peerId) const;
    void SaveChatPrefs();
    std::u16string GetChatBg(std::int64_t targetId, bool isGroup) const;
    void SetChatBg(std::int64_t targetId, bool isGroup, const std::u16string& preset);
    // Blocking stores "p:<peer id>" as true; unblocking erases it. Saves.
    void SetChatBlocked(std::int64_t peerId, bool blocked);

    // ---- composer (composer/) -----------------------------------------------
    void DoSendMessage();
    void OnComposerKeyDown(const Sender&, const plat::ui::KeyRoutedEventArgs& args);
    void OnComposerPaste(const Sender&, const plat::ui::TextControlPasteEventArgs& args);
    void OnEmojiItemClick(const plat::ui::ItemClickEventArgs& args);
    void OnMentionButton();
    plat::fire_and_forget PickImagesToTray();
    plat::fire_and_forget PickFilesToTray();
    plat::fire_and_forget SendScreenshot(int convIndex);
    // Recording a voice or video clip in its card (composer/Recording.cpp).
    plat::fire_and_forget StartRecording(bool video, int convIndex);
    void RecordingTick();
    void FinishRecording();
    // The clip goes to the chat and sign-in of the press, found again after the stop.
    plat::fire_and_forget StopRecordingAndSend(std::shared_ptr<plat::media::MediaCapture> capture,
                                               std::shared_ptr<plat::StorageFile> file, bool isVideo, bool cancelled,
                                               bool wasActive, ChatRef chat, std::uint64_t session, int seconds);
    // The card's close by any other way than its buttons counts as Cancel.
    void OnRecordingCardUnloaded(const std::shared_ptr<plat::ui::Border>& card);
    void ClearAttachTray();
    // Text: the echo's row key is its identity for the answer; it is posted under its client id.
    plat::fire_and_forget SendPendingText(int convIndex, std::u16string_view text, ReplyState reply, std::int64_t echoKey,
                                          std::u16string clientId);
    // The tray: adders append without drawing; RenderAttachTray draws once.
    void AddTrayImage(const std::u16string& path, std::uint64_t size);
    void AddTrayFile(const std::u16string& path, const std::u16string& displayName, std::uint64_t size);
    void RenderAttachTray();
    void RemoveTrayItem(const std::u16string& path);
    void OnMergeToggleClick();
    plat::fire_and_forget SendTrayAttachments(int convIndex);
    plat::fire_and_forget PasteToTray();
    // Files, voice and video: each sender finds its chat again by its target
    // and its message by the local key after every wait.
    plat::fire_and_forget SendLocalFile(std::shared_ptr<plat::StorageFile> file, std::u16string kind, int convIndex,
                                        int seconds);
    plat::fire_and_forget UploadAndPostMedia(int convIndex, std::u16string localKey,
                                             std::shared_ptr<plat::StorageFile> file);
    UiMsg* FindPendingMessage(const std::u16string& localKey);
    // Mentions: the member card of a group chat.
    void ShowMentionPicker(int convIndex);
    void InsertMention(const std::u16string& name);
    // Uploads under way and their retries, as the bubbles start them.
    void UpdateUploadProgress(const std::u16string& localKey, int percent);
    plat::fire_and_forget ResendFailedMedia(std::u16string localKey, int convIndex);
    plat::fire_and_forget UploadExistingImage(std::u16string localKey, int convIndex,
                                              std::shared_ptr<plat::StorageFile> file);
    plat::fire_and_forget ResendImageSet(std::int64_t rowKey);
    // Pictures (composer/ImageSending.cpp, composer/ImageSets.cpp): each is
    // prepared off the UI thread, uploaded and posted to the chat it was
    // sent to, and found again by its local key after every wait.
    plat::fire_and_forget SendLocalImage(std::shared_ptr<plat::StorageFile> file, int convIndex);
    void OnImageUploadProgress(const std::u16string& localKey, int percent);
    plat::fire_and_forget SendImageSet(std::vector<std::u16string> paths, int convIndex);
    plat::IAsyncAction UploadSetImage(std::u16string setKey, std::u16string path, int index, int count, ChatRef chat,
                                      std::uint64_t session, std::shared_ptr<ImageSetTally> tally);

    // ---- notifications (notify/) --------------------------------------------
    void InitNotifications();
    // Whether the notifications were given the window (they never started without one).
    bool HasNotificationWindow() const;
    void UpdateUnreadBadge();
    // "g:" or "p:" and the target id of the conversation at index; empty outside the list.
    std::u16string ConvKey(int index);
    // A click on a toast: the window to the front and the toast's chat open.
    void OnToastActivated(std::u16string chatKey);
    // A new message at conversation index: the badge, and unless the user
    // sees that chat, the toast.
    void ShowMessageToast(int index, const std::u16string& title, const std::u16string& text);
    // What a new message in conv may raise now: the user's notification
    // settings and the chat's mute decide; the unread count is not theirs.
    MessageAlerts MessageAlertsFor(const ConvItem& conv) const;

    // ---- contacts (contacts/) -----------------------------------------------
    void OnContactSearchChanged(const Sender& sender, const plat::ui::TextChangedEventArgs&);
    void OnNewFriendsTabTapped(const Sender&, const plat::ui::TappedRoutedEventArgs&);
    void OnTagsTabTapped(const Sender&, const plat::ui::TappedRoutedEventArgs&);
    void OnContactRowTapped(std::int32_t index);
    void RefreshContactsPage();
    void StartAddFriend();
    void UpdateContactsNav();
    void RenderContactsList();
    std::shared_ptr<plat::ui::Border> MakeContactRow(const ContactItem& c, std::int32_t index,
                                                     const std::shared_ptr<plat::ui::Brush>& primary,
                                                     const std::shared_ptr<plat::ui::Brush>& selected);
    // The right pane for m_contactsMode: profile, new friends, groups or tags.
    void RenderContactsPane();
    void RenderContactProfile();
    void RenderContactTags();
    void RenderNewFriends();
    // Needs a selected contact: the button keeps a copy of it.
    std::shared_ptr<plat::ui::Button> MakeContactActionButton(const std::u16string& label, char16_t glyph, bool video);
    void OnProfileMessage(std::int64_t id, const std::u16string& name, const std::u16string& avatar,
                          const std::u16string& accountNo, const std::u16string& signature);
    void OnProfileCall(std::int64_t id, const std::u16string& name, const std::u16string& avatar, bool video);
    void RebuildContactIndex();
    // The first visit of the page, and after an accepted request.
    plat::fire_and_forget LoadContacts();
    // Later visits: keeps the selected friend by id.
    plat::fire_and_forget ReloadContacts();
    // After each conversation load: installs the list and fills private chats.
    plat::fire_and_forget RefreshContactCache();
    // A friend-list reply refused or without its list: false after noting the failure.
    bool TakeContactsReply(const plat::JsonObject& reply);
    // Friend requests (contacts/FriendRequests.cpp): one load in flight and
    // one after it; loads apply in the order they were started; an answer
    // changes one request's status.
    plat::fire_and_forget LoadFriendRequests();
    void ApplyFriendRequests(std::uint64_t load, const plat::JsonObject& reply);
    plat::fire_and_forget RespondFriendRequest(std::int64_t requestId, bool accept);
    // The new-friends page (contacts/NewFriendsPage.cpp).
    void OnFriendRequestSearchChanged(const Sender& sender);
    void MakeRequestTab(const std::shared_ptr<plat::ui::StackPanel>& strip, int index, const std::u16string& label,
                        std::int64_t count);
    std::shared_ptr<plat::ui::Border> MakeFriendRequestCard(const FriendRequestItem& r);
    // The add-friend card (contacts/AddFriend.cpp) and its user search
    // (contacts/UserSearch.cpp). Handlers carry the step they were built for.
    void RenderAddFriend(int step);
    void OnAfNext(int step);
    void OnAfBack(int step);
    void BuildAfStep1(const std::shared_ptr<plat::ui::StackPanel>& body);
    void BuildAfStep2(const std::shared_ptr<plat::ui::StackPanel>& body);
    void BuildAfStep3(const std::shared_ptr<plat::ui::StackPanel>& body);
    void OnAfMessageChanged(const Sender& sender, const std::shared_ptr<plat::ui::TextBlock>& counter);
    void OnAfRemarkChanged(const Sender& sender);
    void OnAfGroupChosen(const std::u16string& group);
    plat::fire_and_forget AfSendRequest();
    void OnAfSearchChanged(const Sender& sender, const std::shared_ptr<plat::ui::StackPanel>& list,
                           const std::shared_ptr<plat::ui::TextBlock>& status,
                           const std::shared_ptr<plat::ui::StackPanel>& section);
    plat::fire_and_forget AfSearch(std::u16string keyword, std::shared_ptr<plat::ui::StackPanel> list,
                                   std::shared_ptr<plat::ui::TextBlock> status);
    // A search reply into the result list and the status line.
    void ShowAfSearchResults(const plat::JsonObject& reply, const std::shared_ptr<plat::ui::StackPanel>& list,
                             const std::shared_ptr<plat::ui::TextBlock>& status);
    std::shared_ptr<plat::ui::Border> MakeAfResultCard(const AddFriendTarget& target);
    void OnAfResultTapped(const AddFriendTarget& target);
    // Loads shapes drawn on a 24 x 24 canvas as a 16 x 16 icon; throws
    // plat::ui::XamlParseError for markup that does not load.
    static std::shared_ptr<plat::ui::UIElement> MakeXamlPathIcon(const std::u16string& shapes);
    static std::shared_ptr<plat::ui::Border> MakeGradientIconTile(plat::ui::Color from, plat::ui::Color to,
                                                                  const std::shared_ptr<plat::ui::UIElement>& icon);
    // Leaving the signed-in state: nothing of the account's friends stays.
    void ClearContacts();
    // The remark of the private chat at index, in the overlay.
    void ShowRemarkDialog(int index);
    void OnRemarkSave(int index, const RemarkDialogView& view);
    plat::fire_and_forget SaveContactRemark(int index, std::u16string text, RemarkDialogView view);
    // A peer's presence as pushed: every surface that shows the peer follows
    // (contacts/Presence.cpp); the conversation rows are the caller's.
    void ShowPeerPresence(std::int64_t userId, bool online);

    // ---- groups (groups/) ---------------------------------------------------
    // The group data and its four loaders (groups/GroupLoading.cpp).
    void OnGroupsTabTapped();
    plat::fire_and_forget LoadGroups();
    // The group and its members, into m_groupMemberCache; one load per group at a time.
    plat::fire_and_forget LoadGroupDetail(std::int64_t groupId);
    plat::fire_and_forget PrefetchGroupDetails();
    plat::fire_and_forget LoadGroupAvatars(std::int64_t groupId);
    // The chats' one way to ask for a group's members: while signed in, when
    // nothing is cached (an empty list counts as loaded), and at most once per
    // opening of the group's chat, so that a member list that keeps failing is
    // not asked for again by every render of the chat.
    void AskGroupMembersOnce(std::int64_t groupId);
    // A new opening of the group's chat may ask once more.
    void OnGroupChatOpened(std::int64_t groupId);
    // A message from a sender the kept members lack (a new member, say) asks
    // for them again, once for each such sender of the sign-in; after a failed
    // fetch, any such message asks, spaced as AskFailedGroupMembers.
    void AskGroupMembersForSender(std::int64_t groupId, std::int64_t senderId);
    // The groups whose last member fetch failed ask again (at a reconnection),
    // each while no load of it runs and a while after its failure.
    void AskFailedGroupMembers();
    bool GroupMembersRetryDue(std::int64_t groupId) const;
    // Leaving the signed-in state: nothing of the account's groups stays.
    void ClearGroups();
    // The groups page (groups/GroupsPage.cpp).
    void RenderGroups();
    void MakeGroupTab(const std::shared_ptr<plat::ui::StackPanel>& bar, std::int32_t index,
                      const std::u16string& label);
    void OnGroupSearchChanged(const Sender& sender);
    void OnGroupRowTapped(std::int64_t groupId);
    void OnGroupTabTapped(std::int32_t index);
    void RetryGroupMembers(std::int64_t groupId);
    // The chat detail panel's way to the group on the groups page.
    void ShowGroupOnGroupsPage(std::int64_t groupId);
    // Switches, introduction and announcement (groups/GroupSettings.cpp).
    void MakeGroupSwitchRow(const std::shared_ptr<plat::ui::StackPanel>& panel, std::int64_t groupId, bool isOwner,
                            const std::u16string& glyph, const std::u16string& label, bool value,
                            const std::u16string& key);
    void OnGroupSwitchToggled(const Sender& sender, std::int64_t groupId, const std::u16string& key);
    void OnGroupIntroLostFocus(const Sender& sender, std::int64_t groupId, const std::u16string& described);
    // The parts of an open announcement editor that the reply reaches.
    struct AnnouncementEditorView {
        bool sent = false;  // the update comes from an editor
        std::weak_ptr<plat::ui::Border> card;
        std::weak_ptr<plat::ui::TextBox> box;
        std::weak_ptr<plat::ui::Button> publish;
        std::weak_ptr<plat::ui::TextBlock> error;
    };
    // With an editor, the reply closes it or shows the refusal in it.
    plat::fire_and_forget DoUpdateGroup(std::int64_t groupId, plat::JsonObject fields, AnnouncementEditorView editor);
    void ShowAnnouncementEditor(std::int64_t groupId, const std::u16string& current);
    void PublishAnnouncement(std::int64_t groupId, const AnnouncementEditorView& editor);
    // Removal, leaving and dissolving (groups/GroupMembers.cpp).
    void OnRemoveMemberClicked(std::int64_t groupId, std::int64_t userId);
    void OnLeaveGroupClicked(std::int64_t groupId, bool isOwner);
    plat::fire_and_forget DoRemoveGroupMember(std::int64_t groupId, std::int64_t userId);
    plat::fire_and_forget DoLeaveGroup(std::int64_t groupId, bool isOwner);
    // A group the user left or dissolved leaves the groups page's data.
    void DropLeftGroup(std::int64_t groupId);
    // Inviting friends into a group (groups/InviteMembers.cpp): one card, any
    // number of marks kept in ascending order, one request.
    void ShowInviteMembers(std::int64_t groupId);
    void OnInviteCandidateTapped(const std::shared_ptr<std::set<std::int64_t>>& chosen, std::int64_t userId,
                                 const std::shared_ptr<plat::ui::Border>& row,
                                 const std::shared_ptr<plat::ui::FontIcon>& icon);
    void ConfirmInvite(std::int64_t groupId, const std::shared_ptr<std::set<std::int64_t>>& chosen);
    plat::fire_and_forget DoInviteMembers(std::int64_t groupId, std::vector<std::int64_t> userIds);
    // A new group (groups/NewGroup.cpp): step 1 chooses friends, the naming
    // step creates the group, invites them and opens its chat.
    void OnNewGroup(const Sender&, const plat::ui::RoutedEventArgs&);
    void NgOnSearchChanged(const Sender& sender);
    plat::fire_and_forget NgLoadFriends();
    void NgRenderList();
    void NgToggleMember(std::int64_t userId, const std::shared_ptr<plat::ui::CheckBox>& box);
    void NgUpdateSelection();
    void NgGoNameStep();
    // The parts of a naming card that the creation reaches after each wait.
    struct NgNameView {
        std::weak_ptr<plat::ui::Border> card;
        std::weak_ptr<plat::ui::TextBox> box;
        std::weak_ptr<plat::ui::TextBlock> error;
        std::weak_ptr<plat::ui::Button> create;
    };
    void NgCreateGroup(const NgNameView& view);
    plat::fire_and_forget DoCreateGroup(std::u16string name, NgNameView view);
    // The new group's chat at the front of the list, unless the list holds it.
    void NgAddGroupConversation(std::int64_t groupId, const std::u16string& name, std::size_t invited,
                                const plat::JsonObject& group);

    // ---- call records (calls/) ----------------------------------------------
    // The records, their page and the call screen (calls/CallLoading.cpp,
    // calls/CallsPage.cpp, calls/CallModal.cpp).
    plat::fire_and_forget LoadCallRecords();
    // The peer's name, picture and details from the private chats and friends.
    void FillCallPeerInfo(CallItem& c) const;
    std::vector<CallItem> FilterCallRecords() const;
    // Leaving the signed-in state: nothing of the account's calls stays.
    void ClearCalls();
    void RenderCallTabs();
    void RenderCallList();
    void RenderCallDetail();
    void OnCallTabTapped(std::int32_t tab);
    void OnCallRowTapped(std::int64_t id);
    void OnCallSearchChanged(const Sender& sender, const plat::ui::TextChangedEventArgs&);
    plat::fire_and_forget DoDeleteCallRecord(std::int64_t id);
    void OnCallNew(const Sender&, const plat::ui::RoutedEventArgs&);
    // The call screen for that peer in the overlay, video or voice.
    void ShowCallModal(std::int64_t peerId, const std::u16string& name, const std::u16string& avatar, bool video);
    void CallTimerTick(CallScreen& call);
    void HangUpCall(const std::shared_ptr<CallScreen>& call);
    plat::fire_and_forget LogCallRecord(std::int64_t peerId, std::u16string callType, std::u16string status,
                                        std::int32_t seconds);

    // ---- favorites (favorites/) ---------------------------------------------
    // The store: favorites.<owner id>.json of the application folder, one per user.
    std::u16string FavoritesPath(std::int64_t ownerId);
    std::u16string MakeFavKey(const ConvItem& conv, const UiMsg& msg) const;
    void LoadFavorites();
    void SaveFavorites();
    void ToggleFavorite(std::int32_t convIndex, const UiMsg& msg);
    // Leaving the signed-in state: nothing of the account's stars stays in memory.
    void ClearFavorites();
    // The page's items from every loaded message, newest first.
    std::vector<FavItem> BuildFavItems() const;
    // What the message gives the page, from the memo or gathered now.
    const FavGathered& GatheredFavOf(const ConvItem& conv, const UiMsg& msg) const;
    void OnFavSearchChanged(const Sender& sender, const plat::ui::TextChangedEventArgs&);
    void RenderFavorites();
    void ShowFavEmpty();
    std::shared_ptr<plat::ui::UIElement> MakeFavImageCard(const FavItem& item);
    std::shared_ptr<plat::ui::UIElement> MakeFavFileCard(const FavItem& item);
    std::shared_ptr<plat::ui::UIElement> MakeFavLinkCard(const FavItem& item);
    std::shared_ptr<plat::ui::UIElement> MakeFavNoteCard(const FavItem& item);
    std::shared_ptr<plat::ui::UIElement> MakeFavMediaCard(const FavItem& item);
    void OnFavItemActivate(const FavItem& item);
    // The note in the overlay, with "复制" and "关闭".
    void ShowFavNote(const FavItem& item);
    // A note card's star: unstars the note's message where it is now.
    void OnFavNoteStar(const FavItem& item);

    // ---- settings and profile (settings/) -----------------------------------
    // The frame: the category list, the selected page under its title and the
    // version footer, and the rows every page is made of.
    void BuildSettingsCategories();
    void RenderSettingsPage();
    std::shared_ptr<plat::ui::Border> MakeSettingsSection(const std::u16string& title,
                                                          std::shared_ptr<plat::ui::UIElement> body);
    // onToggled may be empty; it runs for the user's toggles only, never while building.
    std::shared_ptr<plat::ui::Border> MakeToggleRow(const std::u16string& label, bool on,
                                                    std::function<void(bool)> onToggled);
    // A switch that stores its state into one field and saves settings.json;
    // with rerender the page is built again after the save.
    std::shared_ptr<plat::ui::Border> MakeSettingSwitch(const std::u16string& label, bool veltra::AppSettings::*field,
                                                        bool rerender = false);
    // Without onTap the row reacts to nothing.
    std::shared_ptr<plat::ui::Border> MakeRowLink(const std::u16string& label, const std::u16string& value,
                                                  std::function<void()> onTap);
    std::shared_ptr<plat::ui::Border> MakeSettingsDivider();
    // The pages, one per category.
    std::shared_ptr<plat::ui::StackPanel> BuildPageAccount();
    std::shared_ptr<plat::ui::StackPanel> BuildPageNotifications();
    std::shared_ptr<plat::ui::StackPanel> BuildPageAppearance();
    std::shared_ptr<plat::ui::StackPanel> BuildPageLanguage();
    std::shared_ptr<plat::ui::StackPanel> BuildPagePrivacy();
    std::shared_ptr<plat::ui::StackPanel> BuildPageMedia();
    std::shared_ptr<plat::ui::StackPanel> BuildPageStorage();
    std::shared_ptr<plat::ui::StackPanel> BuildPageBackup();
    std::shared_ptr<plat::ui::StackPanel> BuildPageAI();
    // Media devices: one row per device kind; choosing hands the entry's id
    // to onChosen (never while building). The lists are gathered off the UI thread.
    std::shared_ptr<plat::ui::Border> MakeDevicePicker(const std::u16string& label,
                                                       const std::vector<AVDevice>& devices,
                                                       const std::u16string& storedId,
                                                       std::function<void(std::u16string)> onChosen);
    void OnDeviceSelectionChanged(const Sender& sender, const std::function<void(std::u16string)>& onChosen);
    plat::fire_and_forget EnumerateAvDevices();
    // Storage: the temporary folder measured into m_cacheBytes and cleared,
    // and the download folder picked.
    plat::fire_and_forget ComputeCacheSize();
    plat::fire_and_forget ClearTempCache();
    plat::fire_and_forget PickDownloadFolder();
    // The chat backup, written where the save picker says.
    plat::fire_and_forget DoExportBackup();
    // A quiet-hours time box over dndStart or dndEnd: a readable time is stored when it loses focus, others refused.
    std::shared_ptr<plat::ui::UIElement> MakeDndTimeBox(std::u16string veltra::AppSettings::*field);
    void OnDndTimeLostFocus(const Sender& sender, std::u16string veltra::AppSettings::*field);
    // The own profile card in the overlay.
    void ShowMyProfile();
    std::shared_ptr<plat::ui::Brush> MakeProfileHeader();

    // ---- hand-written members, in declared order ----------------------------
    bool m_passwordRevealed = false;
    bool m_resyncRunning = false;
    std::vector<PendingAttachment> m_attachments;
    bool m_mergeImages = true;
    std::unordered_map<std::u16string, UploadView> m_uploadViews;
    veltra::BitmapCache m_bitmapCache;
    std::shared_ptr<plat::ui::TextBlock> m_recTimeLabel;
    std::shared_ptr<plat::media::MediaCapture> m_recCapture;
    std::shared_ptr<plat::StorageFile> m_recFile;
    plat::DispatcherTimer m_recTimer{nullptr};
    std::int32_t m_recSeconds = 0;
    bool m_recIsVideo = false;
    bool m_recActive = false;
    std::int32_t m_recConvIndex = -1;
    // The chat and sign-in of the press, the recording card shown, and the
    // number of the last start: raised by every start and finish, so that a
    // start still opening the device sees it was cancelled.
    ChatRef m_recChat;
    std::uint64_t m_recSession = 0;
    std::weak_ptr<plat::ui::Border> m_recCard;
    std::uint64_t m_recAttempt = 0;
    bool m_notifInitialized = false;
    veltra::SocketClient m_socketClient;
    std::u16string m_myAvatarUrl;
    std::u16string m_myName = u"我";
    bool m_avatarTapHooked = false;
    bool m_loginMode = false;
    std::int32_t m_codeCountdown = 0;
    plat::DispatcherTimer m_codeTimer{nullptr};
    bool m_online = false;
    plat::DispatcherTimer m_refreshTimer{nullptr};
    bool m_convsLoaded = false;
    bool m_convsLoading = false;
    bool m_networkHooked = false;
    std::int64_t m_lastResyncMs = 0;
    plat::DispatcherTimer m_resyncSoonTimer{nullptr};
    std::int64_t m_lastResyncSoonMs = 0;
    std::int32_t m_reloadDelayMs = 2000;
    plat::DispatcherTimer m_reloadTimer{nullptr};
    plat::EventToken m_networkStatusToken{};
    bool m_isDark = false;
    std::uintptr_t m_hwnd = 0;
    IconHandle m_windowIconHandle;
    std::vector<std::shared_ptr<plat::ui::Border>> m_convRows;
    std::vector<std::shared_ptr<plat::ui::UIElement>> m_convRowAvatars;
    std::int64_t m_nextRowKey = 1;
    ReplyState m_reply;
    std::unordered_set<std::u16string> m_favKeys;
    mutable FavMemo m_favMemo;
    std::int64_t m_favOwnerId = 0;
    std::int32_t m_favFilter = 0;
    std::u16string m_favQuery;
    std::shared_ptr<plat::media::MediaPlayer> m_mediaPlayer;
    bool m_atBottom = true;
    bool m_jumping = false;
    bool m_placingMessageRows = false;
    // Placing the rows a view above and below the view (see PlaceMessageRows), and whether that is queued.
    bool m_placingMessageBand = false;
    bool m_messageBandQueued = false;
    // The room a message row not built yet is given: the mean of those built.
    double m_messageRowGuess = 0;
    // Raised by every jump that starts fetching: an older jump sees it and ends.
    std::uint64_t m_jumpSeq = 0;
    bool m_detailOpen = true;
    veltra::AppSettings m_settings;
    std::u16string m_settingsCategory = u"账号";
    bool m_settingsCatsBuilt = false;
    std::vector<AVDevice> m_micDevices;
    std::vector<AVDevice> m_cameraDevices;
    std::vector<AVDevice> m_speakerDevices;
    bool m_devicesEnumerated = false;
    std::int64_t m_cacheBytes = -1;
    // Raised by every measurement and clearing: an older measurement's figure is dropped.
    std::uint64_t m_cacheMeasure = 0;
    std::u16string m_afMessage;
    std::u16string m_afRemark;
    std::u16string m_afGroup = u"同事";
    AddFriendTarget m_afTarget;
    std::u16string m_afKeyword;
    bool m_afSending = false;
    bool m_afSentOk = false;
    std::u16string m_afResultTitle;
    std::u16string m_afResultText;
    std::uint64_t m_afSearchSeq = 0;
    std::vector<ContactItem> m_contacts;
    std::unordered_map<std::int64_t, ContactItem> m_contactById;
    // Every avatar drawn with a presence dot outside the conversation rows, by person.
    veltra::PresenceDots m_presenceDots;
    std::vector<FriendRequestItem> m_friendRequests;
    std::vector<GroupItem> m_groups;
    // This sign-in's group list has loaded once; else whether the last load failed.
    bool m_groupsLoaded = false;
    bool m_groupsFailed = false;
    std::int32_t m_contactSel = -1;
    std::int32_t m_contactsMode = 0;
    std::u16string m_contactQuery;
    bool m_contactsLoaded = false;
    // No friend list is held and the last load failed: the page says so, not "no friends".
    bool m_contactsFailed = false;
    std::int32_t m_requestTab = 0;
    std::u16string m_requestQuery;
    // Friend-request loads: the number of the last one started, and of the
    // last one applied (or overtaken by an answer).
    std::uint64_t m_requestLoadsStarted = 0;
    std::uint64_t m_requestLoadApplied = 0;
    // This sign-in's requests have loaded once; else whether the last load failed.
    bool m_requestsLoaded = false;
    bool m_requestsFailed = false;
    // A burst of friendRequest pushes makes one load after the one under way.
    veltra::Coalescer m_requestLoads;
    // The new-friends page's search box, to which focus returns after a rebuild.
    std::weak_ptr<plat::ui::TextBox> m_requestSearchBox;
    // The add-friend flow: raised by every StartAddFriend, so that a request
    // answered late reaches only the flow it was sent from; and that flow's
    // card as last shown.
    std::uint64_t m_afFlow = 0;
    std::weak_ptr<plat::ui::Border> m_afCard;
    std::int64_t m_selectedGroupId = 0;
    std::int32_t m_groupTab = 0;
    std::u16string m_groupQuery;
    // The group the groups page last showed, as it was then: its handlers
    // share it, and the next render keeps it while the group is unchanged.
    std::shared_ptr<const GroupItem> m_groupShown;
    std::vector<GroupMemberItem> m_groupMembers;
    std::unordered_map<std::int64_t, std::vector<GroupMemberItem>> m_groupMemberCache;
    std::unordered_map<std::int64_t, std::vector<std::u16string>> m_groupAvatarCache;
    std::unordered_map<std::int64_t, bool> m_groupAvatarLoading;
    std::unordered_map<std::int64_t, bool> m_groupDetailLoading;
    // Groups whose detail was asked for again while a load ran: loaded once more after it.
    std::unordered_set<std::int64_t> m_groupDetailAgain;
    std::unordered_set<std::int64_t> m_groupMembersFailed;
    // Groups whose chat has asked for their members in its present opening.
    std::unordered_set<std::int64_t> m_groupChatLoadsAsked;
    // The (group, sender) pairs that have asked for the group's members.
    std::set<std::pair<std::int64_t, std::int64_t>> m_groupSendersAsked;
    // Groups whose last member fetch failed, with when (steady clock, ms):
    // asked again later, held list or not.
    std::unordered_map<std::int64_t, std::int64_t> m_groupMembersFetchFailedMs;
    // The groups page's search box and the rows under it, as last rendered:
    // typing in the box refills only the rows.
    std::weak_ptr<plat::ui::TextBox> m_groupSearchBox;
    std::weak_ptr<plat::ui::StackPanel> m_groupRows;
    // The new-group flow: the friends offered, the chosen ids in the order
    // chosen, the search text as typed, and the parts of the card built last.
    std::vector<NgCandidate> m_ngCandidates;
    std::vector<std::int64_t> m_ngSelected;
    std::u16string m_ngQuery;
    bool m_ngLoading = false;
    // Raised by every friends load of the flow: only the latest started
    // applies its reply, so overlapping loads never list a friend twice.
    std::uint64_t m_ngLoadSeq = 0;
    std::shared_ptr<plat::ui::StackPanel> m_ngList;
    std::shared_ptr<plat::ui::TextBlock> m_ngCountText;
    std::shared_ptr<plat::ui::TextBlock> m_ngStatusText;
    std::shared_ptr<plat::ui::Button> m_ngNextButton;
    std::vector<CallItem> m_callRecords;
    std::int32_t m_callTab = 0;
    std::u16string m_callQuery;
    std::int64_t m_selectedCallId = 0;
    bool m_callsLoaded = false;
    // No load has succeeded and the last one failed: the page says so, not "no records".
    bool m_callsFailed = false;
    // Counts the loads that replaced m_callRecords: a refused delete puts its
    // record back only into the list it was taken from.
    std::uint64_t m_callsGeneration = 0;
    std::vector<ConvItem> m_convs;
    std::int32_t m_activeConv = 0;
    std::int32_t m_convFilter = 0;
    std::u16string m_convQuery;
    // The backgrounds of the account m_chatPrefsAccount, and the other
    // accounts' as read (by account id, "" for none), written back untouched.
    std::unordered_map<std::u16string, std::u16string> m_chatBg;
    std::unordered_map<std::u16string, std::unordered_map<std::u16string, std::u16string>> m_chatBgOthers;
    // The blocked flags of the account m_chatPrefsAccount (0: none signed in,
    // which holds the flags of files written before flags were kept by account).
    std::unordered_map<std::u16string, bool> m_chatBlocked;
    std::int64_t m_chatPrefsAccount = 0;
    // The other accounts' blocked flags as read, by account id ("" for none),
    // written back untouched.
    std::unordered_map<std::u16string, std::unordered_map<std::u16string, bool>> m_chatBlockedOthers;
    // chat-prefs.json has been read into the two maps: a change saved before
    // that would replace the stored entries with the one change.
    bool m_chatPrefsRead = false;
    // The last read met a file it could not read as chat preferences: the
    // next save keeps that file aside as chat-prefs.json.bad.
    bool m_chatPrefsDamaged = false;
    // The same for the favorites file and settings.json.
    bool m_favDamaged = false;
    bool m_settingsDamaged = false;
    std::shared_ptr<plat::ui::Border> m_historyNote;

    // The sign-in session this window works for: raised on every entry into
    // and exit from the signed-in state, so work started for one session does
    // nothing when it completes in another.
    std::uint64_t m_session = 0;
    // An SMS-code request is in flight; a second tap waits for its answer.
    bool m_codeSending = false;

    // The composer tools act only on an open conversation that exists on the service.
    bool ActiveConvHasTarget() const;

    // Makes `timer` on first use with `onTick` as its handler (the window held
    // weakly), then gives it `interval` and starts it.
    void StartTimer(plat::DispatcherTimer& timer, plat::TimeSpan interval, std::function<void(MainWindow&)> onTick);

private:
    // Construction steps 3 to 13 (the members are set by the constructor).
    void SetUp();
    // Reads chat-prefs.json unless it was read already; every change of the
    // chat preference maps calls it first.
    void ReadChatPrefsOnce();
};

}  // namespace winrt::VeltraIM::implementation
