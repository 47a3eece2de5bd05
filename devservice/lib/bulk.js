'use strict';
// A large world for benchmarks and load tests: the main account's list is
// replaced by N conversations (private chats with new users and every fifth a
// group), each holding M messages. Some are pinned, muted or unread, so that
// a list built from it has every kind of row. The messages mix texts, images
// of several sizes, files, voice, video, replies and image sets, and each
// conversation ends with a text; the first group has 12 members, some of them
// with the service's placeholder picture.

const crypto = require('crypto');
const { avatarPng, landscapePng } = require('./png');

const MAX_CONVERSATIONS = 5000;
const MAX_MESSAGES = 500;

// Width and height of the bulk pictures: wide, tall, a strip, a square.
const PICTURE_SIZES = [[640, 400], [300, 520], [1024, 256], [200, 200]];
const BIG_GROUP_EXTRAS = 11;
const PLACEHOLDER_AVATAR = '/uploads/default_avatar.png';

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

  const pictures = bulkPictures(store);
  const peers = [];
  let bigGroup = 0;
  const summary = { conversations: n, messages: m, pinned: 0, muted: 0, unread: 0, groups: 0 };
  for (let i = 0; i < n; i++) {
    // Conversation i was last active i minutes ago; its messages one second apart before that.
    const last = now - (i + 1) * 60000;
    const at = (j) => last - (m - 1 - j) * 1000;
    const group = i % 5 === 4 && peers.length >= 2;
    let chatType;
    let targetId;
    let senders;
    if (group) {
      const members = bigGroup ? peers.slice(-3) : bigGroupMembers(store, i);
      const g = store.addGroup({ name: `批量群聊 ${i + 1}`, ownerId: me, memberIds: members, at: at(0) - 1000 });
      if (!bigGroup) bigGroup = g.id;
      chatType = 'group';
      targetId = g.id;
      senders = members;
      summary.groups++;
    } else {
      const user = store.addUser({ username: `bulk${i + 1}`, nickname: `联系人 ${i + 1}`, password: 'demo123', createdAt: at(0) - 1000 });
      store.befriend(me, user.id, { at: at(0) - 1000 });
      peers.push(user.id);
      chatType = 'private';
      targetId = user.id;
      senders = [user.id];
    }
    addMessages(store, { me, chatType, targetId, senders, pictures, conversation: i + 1, m, at });
    const conv = store.conversationFor(me, chatType, targetId, at(0));
    conv.unread = i % 3 === 0 ? (i % 11) + 1 : 0;
    conv.isPinned = i % 17 === 0;
    conv.isMuted = i % 7 === 3;
    if (conv.unread > 0) summary.unread++;
    if (conv.isPinned) summary.pinned++;
    if (conv.isMuted) summary.muted++;
  }
  summary.bigGroup = bigGroup;
  return summary;
}

// The bulk pictures, served from the uploads: one path per size.
function bulkPictures(store) {
  return PICTURE_SIZES.map(([w, h], k) => {
    const path = `/uploads/bulk/picture-${w}x${h}.png`;
    store.putFile(path, { make: () => landscapePng(['#7fb3ff', '#fbbf24', '#c4b5fd', '#fda4af'][k], '#3f8f4f', w, h), contentType: 'image/png', fileName: `picture-${w}x${h}.png` });
    return path;
  });
}

// The members of the first group besides the main account: new users with
// pictures, every fourth from the second on with the placeholder picture.
function bigGroupMembers(store, i) {
  const ids = [];
  for (let k = 1; k <= BIG_GROUP_EXTRAS; k++) {
    const placeholder = k % 4 === 2;
    const avatar = placeholder ? PLACEHOLDER_AVATAR : `/avatars/bulk-${i + 1}-${k}.png`;
    const user = store.addUser({ username: `bulk${i + 1}m${k}`, nickname: `群成员 ${k}`, password: 'demo123', avatar });
    if (!placeholder) store.putFile(avatar, { make: () => avatarPng('#10b981', '#0ea5e9'), contentType: 'image/png', fileName: `bulk-${i + 1}-${k}.png` });
    ids.push(user.id);
  }
  return ids;
}

// M messages, one second apart, the last a text. Every third is the main
// account's own; the others come from the senders in turn. Returns them in order.
function addMessages(store, { me, chatType, targetId, senders, pictures, conversation, m, at }) {
  const group = chatType === 'group';
  let previous = null;
  let set = null;
  const added = [];
  for (let j = 0; j < m; j++) {
    const mine = j % 3 === 2;
    const senderId = mine ? me : senders[j % senders.length];
    const text = `第 ${j + 1} 条消息（会话 ${conversation}）`;
    let fields = { content: text };
    const picture = pictures[(conversation + j) % pictures.length];
    if (set) {
      fields = { messageType: 'image', content: '', mediaUrl: picture, clientMessageId: `set|${set.key}|${set.next}|3|{${crypto.randomUUID()}}` };
      set.next++;
      if (set.next === 3) set = null;
    } else if (j < m - 1) {
      switch (j % 10) {
        case 2: fields = { messageType: 'image', content: '', mediaUrl: picture }; break;
        case 3:
          if (previous) {
            fields.replyToId = previous.id;
            fields.replySnapshot = { senderId: previous.senderId, senderName: store.user(previous.senderId)?.nickname || '', content: previous.content, messageType: previous.messageType };
          }
          break;
        case 4:
          fields = { messageType: 'file', content: '周报-第18周.docx', fileName: '周报-第18周.docx', mediaUrl: '/uploads/seed/weekly-report.docx', fileSize: 24 * 1024 };
          break;
        case 6: fields = { messageType: 'voice', content: '', mediaUrl: '/uploads/seed/voice-1.wav', mediaDuration: 3 }; break;
        case 7:
          // A set of three images, when all three come before the last message.
          if (j + 3 < m) {
            set = { key: crypto.randomUUID(), next: 1 };
            fields = { messageType: 'image', content: '', mediaUrl: picture, clientMessageId: `set|${set.key}|0|3|{${crypto.randomUUID()}}` };
          }
          break;
        case 8: fields = { messageType: 'video', content: '', mediaUrl: '/uploads/seed/clip-1.mp4', mediaDuration: 8 }; break;
        default: break;
      }
    }
    // Images of a set share the sender of the first.
    const sender = set && set.next > 1 ? previous.senderId : senderId;
    const msg = store.addMessage({ chatType, senderId: sender, targetId: sender === me || group ? targetId : me, ...fields }, at(j));
    previous = msg;
    added.push(msg);
  }
  return added;
}

module.exports = { bulkSeed, bulkPictures, addMessages };
