'use strict';
// Wire shapes of the conversation list and of the message records, for tests
// that walk the client's key-alias lists against a real service: which key
// carries each field (on the record, on a sub-object such as "target" or
// "lastMessage", or as JSON text), where the list sits in the reply, how times
// are written and which message comes first. Records can also be served
// exactly as given (verbatim), wrong types and all. Nothing is set after a
// reset, and then the replies are the store's views unchanged.
//
// A shape: { wrapper?, time?, keys?: { field: path | null }, ... }
//   wrapper   where the list sits: "list" (data.list, the default), "data" (data
//             itself), "items", "records", "data.data", "conversations", "messages"
//   time      "iso" (default), "seconds", "millis" (digit text), "seconds-number", "millis-number"
//   keys      per field the key that carries it; "a.b" is key b of the object
//             under a; null leaves the field out. Fields and their default keys
//             are CONV_FIELDS and MESSAGE_FIELDS below.
// Conversations also take groupWord ("group" | "groupchat": the chat type of a
// group) and groupObject (true: every group carries a "group" object, so that
// it is a group without a chat type). Messages also take newestFirst and
// snapshotKeys (keys of the reply snapshot, same form); a snapshot key with the
// suffix ":json" carries the snapshot as JSON text, and the revoked flag under
// the key "status" is written as "revoked" or "sent".

const WRAPPERS = new Set(['list', 'data', 'items', 'records', 'data.data', 'conversations', 'messages']);
const TIMES = new Set(['iso', 'seconds', 'millis', 'seconds-number', 'millis-number']);
const OFFICIAL_TEXT_KEYS = new Set(['userType', 'user_type', 'accountType', 'account_type', 'role']);

// field: [default key, value from the store's conversation view (undefined: left out)]
const CONV_FIELDS = {
  chatType: ['chatType', (v, s) => (v.chatType === 'group' ? s.groupWord : 'private')],
  targetId: ['targetId', (v) => v.targetId],
  title: ['targetName', (v) => v.targetName],
  time: ['lastMessageTime', (v, s) => writeTime(v.lastMessageTime, s.time)],
  lastText: ['lastMessage', (v) => v.lastMessage && v.lastMessage.content],
  lastType: ['lastMessageType', (v) => v.lastMessage && v.lastMessage.messageType],
  unread: ['unreadCount', (v) => v.unreadCount],
  conversationId: ['id', (v) => v.id],
  online: ['isOnline', (v) => v.isOnline],
  pinned: ['isPinned', (v) => v.isPinned],
  muted: ['isMuted', (v) => v.isMuted],
  nickname: ['nickname', (v) => v.nickname],
  region: ['ipCity', (v) => v.ipCity],
  memberCount: ['memberCount', (v) => v.memberCount],
  accountNo: ['veltraId', (v) => v.veltraId],
  signature: ['signature', (v) => v.signature],
  avatar: ['targetAvatar', (v) => v.targetAvatar],
  official: ['isOfficial', (v) => v.isOfficial],
};

// field: [default key, value from the store's message view]
const MESSAGE_FIELDS = {
  senderId: ['senderId', (m) => m.senderId],
  serverId: ['id', (m) => m.id],
  text: ['content', (m) => m.content],
  type: ['messageType', (m) => m.messageType],
  clientId: ['clientMessageId', (m) => m.clientMessageId],
  mediaUrl: ['mediaUrl', (m) => m.mediaUrl],
  duration: ['mediaDuration', (m) => m.mediaDuration],
  fileName: ['fileName', (m) => m.fileName],
  createdAt: ['createdAt', (m, s) => writeTime(m.createdAt, s.time)],
  revoked: ['isRevoked', (m) => m.isRevoked],
  read: ['isRead', (m) => m.isRead],
  replyToId: ['replyToId', (m) => m.replyToId],
  snapshot: ['replySnapshot', (m, s) => m.replySnapshot && shapeRecord(m.replySnapshot, SNAPSHOT_FIELDS, s.snapshotKeys, s)],
};

const SNAPSHOT_FIELDS = {
  text: ['content', (r) => r.content],
  type: ['messageType', (r) => r.messageType],
  senderId: ['senderId', (r) => r.senderId],
  senderName: ['senderName', (r) => r.senderName],
};

function writeTime(isoText, form) {
  const ms = Date.parse(isoText);
  if (!Number.isFinite(ms)) return undefined;
  switch (form) {
    case 'seconds': return String(Math.floor(ms / 1000));
    case 'millis': return String(ms);
    case 'seconds-number': return Math.floor(ms / 1000);
    case 'millis-number': return ms;
    default: return new Date(ms).toISOString();
  }
}

function shapeError(message) {
  const err = new Error(`shape: ${message}`);
  err.status = 400;
  return err;
}

// Puts value at "a.b" (":json": as JSON text), making objects on the way and
// merging an object into one already there.
function place(out, path, value) {
  let json = false;
  if (path.endsWith(':json')) {
    json = true;
    path = path.slice(0, -5);
  }
  const parts = path.split('.');
  let node = out;
  for (const part of parts.slice(0, -1)) {
    if (node[part] === undefined) node[part] = {};
    else if (!isObject(node[part])) throw shapeError(`${path} runs through a field that is not an object`);
    node = node[part];
  }
  const leaf = parts[parts.length - 1];
  const written = json ? JSON.stringify(value) : value;
  if (node[leaf] === undefined) node[leaf] = written;
  else if (isObject(node[leaf]) && isObject(written)) Object.assign(node[leaf], written);
  else throw shapeError(`two fields share the key ${path}`);
}

function isObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

function shapeRecord(view, fields, keys, shape) {
  const out = {};
  for (const [field, [defaultKey, read]] of Object.entries(fields)) {
    const path = keys && keys[field] !== undefined ? keys[field] : defaultKey;
    if (path === null) continue;
    let value = read(view, shape);
    if (value === undefined || value === null || value === '') continue;
    const leaf = path.replace(/:json$/, '').split('.').pop();
    if (field === 'official' && OFFICIAL_TEXT_KEYS.has(leaf)) value = value ? 'official' : 'normal';
    if (field === 'revoked' && leaf === 'status') value = value ? 'revoked' : 'sent';
    place(out, path, value);
  }
  return out;
}

function shapeConversation(view, shape) {
  const isGroup = view.chatType === 'group';
  const keys = {};
  // A private chat has no group: a field placed under "group" is left out there.
  for (const field of Object.keys(CONV_FIELDS)) {
    const path = shape.keys[field];
    keys[field] = !isGroup && typeof path === 'string' && path.startsWith('group.') ? null : path;
  }
  const out = shapeRecord(view, CONV_FIELDS, keys, shape);
  if (isGroup && shape.groupObject && out.group === undefined) out.group = {};
  return out;
}

function wrap(list, wrapper) {
  switch (wrapper) {
    case 'data': return list;
    case 'data.data': return { data: list };
    default: return { [wrapper]: list };
  }
}

function normalise(kind, spec) {
  if (spec === null || spec === undefined) return null;
  if (!isObject(spec)) throw shapeError(`${kind} must be an object or null`);
  const fields = kind === 'conversations' ? CONV_FIELDS : MESSAGE_FIELDS;
  const shape = {
    wrapper: spec.wrapper || 'list',
    time: spec.time || 'iso',
    keys: spec.keys || {},
    groupWord: spec.groupWord || 'group',
    groupObject: spec.groupObject === true,
    newestFirst: spec.newestFirst === true,
    snapshotKeys: spec.snapshotKeys || {},
  };
  if (!WRAPPERS.has(shape.wrapper)) throw shapeError(`unknown wrapper ${shape.wrapper}`);
  if (!TIMES.has(shape.time)) throw shapeError(`unknown time form ${shape.time}`);
  if (shape.groupWord !== 'group' && shape.groupWord !== 'groupchat') throw shapeError('groupWord is group or groupchat');
  for (const [map, known] of [[shape.keys, fields], [shape.snapshotKeys, SNAPSHOT_FIELDS]]) {
    if (!isObject(map)) throw shapeError('keys must be objects');
    for (const [field, path] of Object.entries(map)) {
      if (!(field in known)) throw shapeError(`unknown field ${field}; known: ${Object.keys(known).join(', ')}`);
      if (path !== null && (typeof path !== 'string' || !path)) throw shapeError(`the key of ${field} must be a text or null`);
    }
  }
  // Two fields on one key show now rather than as a failed reply later.
  if (kind === 'conversations') {
    for (const chatType of ['group', 'private']) shapeConversation(SAMPLE_CONVERSATION(chatType), shape);
  } else {
    shapeRecord(SAMPLE_MESSAGE, MESSAGE_FIELDS, shape.keys, shape);
  }
  return shape;
}

// Views with every field present, for the check above.
const SAMPLE_CONVERSATION = (chatType) => ({
  id: 1, chatType, targetId: 2, targetName: 'n', lastMessageTime: '2024-01-01T00:00:00.000Z',
  lastMessage: { content: 'c', messageType: 'text' }, unreadCount: 1, isOnline: true, isPinned: true, isMuted: true,
  nickname: 'n', ipCity: 'c', memberCount: 3, veltraId: 'v', signature: 's', targetAvatar: '/a.png', isOfficial: true,
});
const SAMPLE_MESSAGE = {
  id: 1, senderId: 2, content: 'c', messageType: 'file', clientMessageId: 'x', mediaUrl: '/f', mediaDuration: 1,
  fileName: 'f', createdAt: '2024-01-01T00:00:00.000Z', isRevoked: true, isRead: true, replyToId: 3,
  replySnapshot: { content: 'c', messageType: 'text', senderId: 2, senderName: 'n' },
};

class Shapes {
  constructor() {
    this.clear();
  }

  clear() {
    this.m_conversations = null;
    this.m_messages = null;
    this.m_verbatimConversations = null;
    this.m_verbatimMessages = new Map(); // "g:<id>" | "p:<id>" -> records
  }

  // { conversations?: shape | null, messages?: shape | null }; a key left out keeps its shape.
  set(body) {
    const next = {};
    for (const kind of ['conversations', 'messages']) {
      if (body[kind] !== undefined) next[kind] = normalise(kind, body[kind]);
    }
    if (next.conversations !== undefined) this.m_conversations = next.conversations;
    if (next.messages !== undefined) this.m_messages = next.messages;
    return this.describe();
  }

  // { conversations: [...] | null } or { targetId, chatType?, messages: [...] | null }
  setVerbatim(body, isGroupType) {
    if (body.conversations !== undefined) {
      if (body.conversations !== null && !Array.isArray(body.conversations)) throw shapeError('conversations must be an array or null');
      this.m_verbatimConversations = body.conversations;
    }
    if (body.messages !== undefined) {
      const targetId = Math.trunc(Number(body.targetId));
      if (!(targetId > 0)) throw shapeError('targetId is required with messages');
      if (body.messages !== null && !Array.isArray(body.messages)) throw shapeError('messages must be an array or null');
      const key = `${isGroupType(body.chatType) ? 'g' : 'p'}:${targetId}`;
      if (body.messages === null) this.m_verbatimMessages.delete(key);
      else this.m_verbatimMessages.set(key, body.messages);
    }
    return this.describe();
  }

  describe() {
    return {
      conversations: this.m_conversations,
      messages: this.m_messages,
      verbatimConversations: this.m_verbatimConversations !== null,
      verbatimMessages: [...this.m_verbatimMessages.keys()],
    };
  }

  // The data of the conversation-list reply; views() gives the store's views.
  conversationData(views) {
    const shape = this.m_conversations;
    if (this.m_verbatimConversations) return wrap(this.m_verbatimConversations, shape ? shape.wrapper : 'list');
    if (!shape) return { list: views() };
    return wrap(views().map((v) => shapeConversation(v, shape)), shape.wrapper);
  }

  // The data of a message page of one chat.
  messageData(group, targetId, views) {
    const shape = this.m_messages;
    const verbatim = this.m_verbatimMessages.get(`${group ? 'g' : 'p'}:${targetId}`);
    if (verbatim) return wrap(verbatim, shape ? shape.wrapper : 'list');
    if (!shape) return { list: views() };
    const list = views().map((m) => shapeRecord(m, MESSAGE_FIELDS, shape.keys, shape));
    if (shape.newestFirst) list.reverse();
    return wrap(list, shape.wrapper);
  }
}

module.exports = { Shapes, CONV_FIELDS, MESSAGE_FIELDS, SNAPSHOT_FIELDS };
