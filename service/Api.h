#pragma once
// veltra::Api: the one service client of the process. It holds the sign-in
// state (kept in auth.json), signs and sends every REST request, refreshes
// the access token once on a 401, and carries every endpoint and the upload.
//
// One refresh runs at a time: whoever needs one while it is under way (a
// request that met a 401, the realtime client before a connect) awaits it
// and uses its outcome, because a service that rotates refresh tokens
// accepts each of them once. Only the service's readable refusal (401, 403,
// or an envelope whose `success` is false) ends the sign-in, and only while
// the refused token is still the stored one; a lost connection or an
// unreadable reply leaves it for the next try. A request belongs to the
// sign-in that sent it: after a 401 it is refreshed and repeated only while
// that sign-in is still the current one, never under the next account's.
//
// REST operations never throw to their callers for network failures, HTTP
// error statuses or unreadable replies: each yields a reply envelope
// (`success`, `data`, `message`). Only a request that cannot be built ends
// its operation with an error.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/IAsyncOperation.h"
#include "platform/core/StorageFile.h"
#include "platform/json/JsonObject.h"

namespace veltra {

// "auth.json" in the application folder (which it creates).
std::u16string AuthFilePath();

// {"success": false, "message": message}
plat::JsonObject MakeError(std::u16string_view message);

// A JSON Array of Numbers, one per id, in order.
plat::JsonArray ToJsonIdArray(const std::vector<std::int64_t>& ids);

class Api {
public:
    using JsonOp = plat::IAsyncOperation<plat::JsonObject>;

    // Created on first use (reading auth.json); lives until the process ends.
    static Api& Instance();
    Api(const Api&) = delete;
    Api& operator=(const Api&) = delete;

    // ---- sign-in state ------------------------------------------------------
    bool HasSignIn() const;
    // A new parse of the stored user; an empty object when there is none.
    plat::JsonObject CurrentUser() const;
    std::u16string AccessToken() const;
    std::u16string DeviceId() const;
    // Writes the state to auth.json (atomically, owner-only, tokens protected).
    // Never reports an error.
    void SaveAuth();
    // Takes tokens and user from a successful sign-in reply, then saves.
    void ApplyLoginResponse(const plat::JsonObject& reply);
    // Empties tokens and user (the device id stays), then saves. A reply of a
    // refresh or sign-in that was under way no longer writes tokens back.
    void ClearSignIn();
    // Called after a reply left the sign-in cleared (a refresh the service
    // refused, a 401 with no refresh token), on whichever thread saw it; not
    // for ClearSignIn, the user's own sign-out, nor for a refusal of tokens
    // that were no longer the stored ones. One handler; an empty one
    // removes it. The handler must hand its work to the UI thread.
    using SignInLostHandler = std::function<void()>;
    void OnSignInLost(SignInLostHandler handler);

    // ---- pipeline -----------------------------------------------------------
    JsonOp Request(std::u16string method, std::u16string path, plat::JsonObject body, bool isRetry);
    plat::IAsyncOperation<bool> RefreshToken();
    plat::IAsyncOperation<bool> TryRefreshToken();

    // ---- sign-in, profile, conversations and messages -----------------------
    JsonOp Login(std::u16string username, std::u16string password);
    JsonOp LoginByCode(std::u16string phone, std::u16string code);
    JsonOp SendLoginCode(std::u16string phone);
    JsonOp GetProfile();
    JsonOp SearchUsers(std::u16string keyword);
    JsonOp GetConversations();
    JsonOp DeleteConversation(std::int64_t conversationId);
    JsonOp MarkRead(std::int64_t conversationId);
    JsonOp SetConversationMuted(std::int64_t conversationId, bool muted);
    JsonOp SetConversationPinned(std::int64_t conversationId, bool pinned);
    JsonOp GetMessages(std::int64_t targetId, std::u16string chatType, std::int32_t limit, std::int64_t beforeId = 0);
    // `content` is read before the call returns: the body holds its own copy.
    JsonOp SendTextMessage(std::int64_t targetId, std::u16string chatType, std::u16string_view content,
                           std::u16string clientMessageId, std::int64_t replyToId, std::int64_t replySenderId,
                           std::u16string replySenderName, std::u16string replyContent,
                           std::u16string replyMessageType);
    JsonOp SendMediaMessage(std::int64_t targetId, std::u16string chatType, std::u16string messageType,
                            std::u16string content, std::u16string mediaUrl, std::int32_t mediaDuration,
                            std::u16string clientMessageId);
    JsonOp Revoke(std::int64_t messageId);
    JsonOp ClearMessages(std::int64_t targetId, std::u16string chatType);

    // ---- friends, groups and call records -----------------------------------
    JsonOp GetFriends();
    JsonOp GetFriendRequests();
    JsonOp SendFriendRequest(std::int64_t friendId, std::u16string message, std::u16string source,
                             std::u16string remark, std::u16string group);
    JsonOp HandleFriendRequest(std::int64_t requestId, bool accept);
    JsonOp SetFriendRemark(std::int64_t friendId, std::u16string remark);
    JsonOp SetBlocked(std::int64_t userId, bool blocked);
    JsonOp DeleteFriend(std::int64_t friendId);
    JsonOp GetGroups();
    JsonOp GetGroup(std::int64_t groupId);
    JsonOp GetGroupMembers(std::int64_t groupId);
    JsonOp CreateGroup(std::u16string name, std::u16string description, const std::vector<std::int64_t>& memberIds);
    JsonOp InviteGroupMembers(std::int64_t groupId, const std::vector<std::int64_t>& userIds);
    JsonOp UpdateGroup(std::int64_t groupId, const plat::JsonObject& fields);
    JsonOp RemoveGroupMember(std::int64_t groupId, std::int64_t userId);
    JsonOp LeaveGroup(std::int64_t groupId);
    JsonOp DismissGroup(std::int64_t groupId);
    JsonOp GetCallRecords(std::int32_t limit);
    JsonOp AddCallRecord(std::int64_t peerId, std::u16string callType, std::u16string direction, std::u16string status,
                         std::int32_t durationSec);
    JsonOp DeleteCallRecord(std::int64_t callId);

    // ---- upload -------------------------------------------------------------
    // Sends the file as multipart form data to /api/upload. The progress
    // callback (percent of the request sent) runs on a pool thread. A file
    // that changes size or goes away while it is sent ends as a failure.
    using UploadProgress = std::function<void(double percent)>;
    JsonOp UploadFile(plat::StorageFile file, std::u16string contentType, UploadProgress progress,
                      bool isRetry = false);

    // Tests only: forgets the state and reads auth.json again (after a test
    // pointed LOCALAPPDATA at a new folder).
    static void ResetForTesting();

private:
    Api();
    void LoadAuth();
    void EnsureDeviceId();

    // One sign-in session: raised by every sign-in and every clearing, so that
    // a late reply of an earlier session changes nothing.
    struct Session {
        std::u16string accessToken;
        std::u16string refreshToken;
        std::u16string deviceId;
        std::uint64_t epoch = 0;
    };
    Session Snapshot() const;
    // Clears only while the session and its tokens are still the ones the
    // refused request carried.
    void ClearSignInIf(const Session& seen);
    void ApplyLoginResponseIf(const plat::JsonObject& reply, const std::uint64_t* epoch);

    struct Exchange;
    // With `signIn`, the request goes only while that sign-in is the current
    // one (else it comes back superseded, unsent).
    plat::IAsyncOperation<Exchange> Send(std::u16string method, std::u16string path, plat::JsonObject body,
                                         std::optional<std::uint64_t> signIn = std::nullopt);

    // Refused: the service said no (the sign-in is cleared if the token was
    // still stored). Failed: no readable answer; `message` is the request's
    // network error. Superseded: signed out or in anew meanwhile.
    enum class RefreshOutcome { Refreshed, Refused, Failed, Superseded };
    struct RefreshResult {
        RefreshOutcome outcome = RefreshOutcome::Failed;
        std::u16string message;
    };
    struct RefreshFlight;
    // Joins the refresh under way for the stored tokens, or starts one; with
    // `signIn`, only while that sign-in is the current one.
    plat::IAsyncOperation<RefreshResult> Refresh(std::optional<std::uint64_t> signIn = std::nullopt);
    plat::IAsyncOperation<RefreshResult> RunRefresh(std::shared_ptr<RefreshFlight> flight);
    // After a 401 to a request sent with `sent`: Refreshed when it may be
    // repeated (another caller renewed the token meanwhile, or a refresh did);
    // Superseded once that sign-in has ended, refreshing nothing.
    plat::IAsyncOperation<RefreshResult> RenewAfter401(Session sent);
    JsonOp SignIn(std::u16string path, plat::JsonObject body);
    // UploadFile; with `signIn`, it goes only while that sign-in is the
    // current one, and yields a null object when it has ended.
    JsonOp Upload(plat::StorageFile file, std::u16string contentType, UploadProgress progress, bool isRetry,
                  std::optional<std::uint64_t> signIn);

    mutable std::mutex m_stateMutex;
    std::u16string m_accessToken;
    std::u16string m_refreshToken;
    std::u16string m_userJson;
    std::u16string m_deviceId;
    std::uint64_t m_epoch = 0;
    SignInLostHandler m_onSignInLost;
    std::shared_ptr<RefreshFlight> m_refreshFlight;  // the refresh under way, if any
};

}  // namespace veltra
