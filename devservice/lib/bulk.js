'use strict';
// A large world for benchmarks and load tests: the main account's list is
// replaced by N conversations (private chats with new users and every fifth a
// group), each holding M messages. Some are pinned, muted or unread, so that
// a list built from it has every kind of row.

const MAX_CONVERSATIONS = 5000;
const MAX_MESSAGES = 500;

function count(value, max, name) {
  const n = Number(value);
  if (!Number.isInteger(n) || n < 0 || n > max) throw Object.assign(new Error(`${name} must be an integer from 0 to ${max}`), { status: 400 });
  return n;
}

// { conversations: N, messages: M } -> { conversations, messages, pinned, muted, unread, groups }
function bulkSeed(svc, body) {
  const n = count(body.conversations, MAX_CONVERSATIONS, 'conversations');
  const m = count(body.messages, MAX_MESSAGES, 'messages');
  const store = svc.store;
  const me = svc.seedIds.demo;
  const now = Date.now();

  // The seeded chats leave the main account's list; other accounts keep theirs.
  for (const conv of [...store.m_convs.values()]) {
    if (conv.ownerId === me) store.dropConversation(me, store.chatKeyOf(me, conv.chatType, conv.targetId));
  }

  const peers = [];
  const summary = { conversations: n, messages: m, pinned: 0, muted: 0, unread: 0, groups: 0 };
  for (let i = 0; i < n; i++) {
    // Conversation i was last active i minutes ago; its messages one second apart before that.
    const last = now - (i + 1) * 60000;
    const at = (j) => last - (m - 1 - j) * 1000;
    const group = i % 5 === 4 && peers.length >= 2;
    let chatType;
    let targetId;
    let peer;
    if (group) {
      const members = peers.slice(-3);
      const g = store.addGroup({ name: `批量群聊 ${i + 1}`, ownerId: me, memberIds: members, at: at(0) - 1000 });
      chatType = 'group';
      targetId = g.id;
      peer = members[0];
      summary.groups++;
    } else {
      const user = store.addUser({ username: `bulk${i + 1}`, nickname: `联系人 ${i + 1}`, password: 'demo123', createdAt: at(0) - 1000 });
      store.befriend(me, user.id, { at: at(0) - 1000 });
      peers.push(user.id);
      chatType = 'private';
      targetId = user.id;
      peer = user.id;
    }
    for (let j = 0; j < m; j++) {
      // Every third message is the main account's own.
      const mine = j % 3 === 2;
      const to = group || mine ? targetId : me;
      store.addMessage({ chatType, senderId: mine ? me : peer, targetId: to, content: `第 ${j + 1} 条消息（会话 ${i + 1}）` }, at(j));
    }
    const conv = store.conversationFor(me, chatType, targetId, at(0));
    conv.unread = i % 3 === 0 ? (i % 11) + 1 : 0;
    conv.isPinned = i % 17 === 0;
    conv.isMuted = i % 7 === 3;
    if (conv.unread > 0) summary.unread++;
    if (conv.isPinned) summary.pinned++;
    if (conv.isMuted) summary.muted++;
  }
  return summary;
}

module.exports = { bulkSeed };
