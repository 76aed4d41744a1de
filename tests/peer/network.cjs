// The local AT Protocol network of the Bluesky peer tests: PLC, a PDS, the Bluesky AppView, a
// chat stand-in behind the PDS proxy and a small control service the tests use. Every listener
// binds to 127.0.0.1. Run by start.sh with NODE_PATH at the installed packages; writes the file
// named by FERROW_PEER_READY once everything answers.
'use strict'

const dns = require('node:dns')
const fs = require('node:fs')
const http = require('node:http')
const net = require('node:net')

dns.setDefaultResultOrder('ipv4first')

// The servers listen on every interface by default; the tests allow only the loopback address.
const originalListen = net.Server.prototype.listen
net.Server.prototype.listen = function (...args) {
  const first = args[0]
  if (typeof first === 'number' || (typeof first === 'string' && /^\d+$/.test(first))) {
    const callback = args.find((arg) => typeof arg === 'function')
    return originalListen.call(this, { port: Number(first), host: '127.0.0.1' }, callback)
  }
  if (first === undefined || typeof first === 'function') {
    return originalListen.call(this, { port: 0, host: '127.0.0.1' }, first)
  }
  if (first && typeof first === 'object' && !first.path && !first._handle && !first.fd) {
    args[0] = { ...first, host: '127.0.0.1' }
  }
  return originalListen.apply(this, args)
}

const { TestNetwork } = require('@atproto/dev-env')
const jose = require('jose')

const PORTS = {
  plc: Number(process.env.FERROW_PEER_PLC_PORT || 2582),
  pds: Number(process.env.FERROW_PEER_PDS_PORT || 2583),
  bsky: Number(process.env.FERROW_PEER_BSKY_PORT || 2584),
  ozone: Number(process.env.FERROW_PEER_OZONE_PORT || 2585),
  chat: Number(process.env.FERROW_PEER_CHAT_PORT || 2586),
  control: Number(process.env.FERROW_PEER_CONTROL_PORT || 2587),
}
const CHAT_DID = 'did:web:api.bsky.chat'
const APPVIEW_WEB_DID = 'did:web:api.bsky.app'

function json(res, status, body) {
  const text = JSON.stringify(body)
  res.writeHead(status, { 'content-type': 'application/json; charset=utf-8' })
  res.end(text)
}

function readBody(req) {
  return new Promise((resolve) => {
    let data = ''
    req.on('data', (chunk) => (data += chunk))
    req.on('end', () => {
      try {
        resolve(data ? JSON.parse(data) : {})
      } catch {
        resolve({})
      }
    })
  })
}

// The caller of a proxied chat call is the issuer of the PDS's service token.
function callerDid(req) {
  const auth = req.headers.authorization || ''
  const token = auth.replace(/^Bearer /, '')
  try {
    return jose.decodeJwt(token).iss || ''
  } catch {
    return ''
  }
}

// Conversations and messages kept in memory, enough for listConvos, getConvoForMembers,
// sendMessage and getMessages.
function startChat(network) {
  const convos = new Map()
  let sequence = 0
  const profileOf = async (did) => {
    try {
      const url = `${network.bsky.url}/xrpc/app.bsky.actor.getProfile?actor=${encodeURIComponent(did)}`
      const res = await fetch(url)
      if (res.ok) {
        const profile = await res.json()
        return { did, handle: profile.handle, displayName: profile.displayName }
      }
    } catch {}
    return { did, handle: 'handle.invalid' }
  }
  const view = async (convo) => ({
    id: convo.id,
    rev: String(convo.messages.length),
    members: await Promise.all(convo.members.map(profileOf)),
    lastMessage: convo.messages[convo.messages.length - 1],
    muted: false,
    unreadCount: 0,
  })
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1')
    const me = callerDid(req)
    if (url.pathname === '/.well-known/did.json') return json(res, 200, chatDidDocument())
    if (!me) return json(res, 401, { error: 'AuthMissing', message: 'no service token' })
    const nsid = url.pathname.replace('/xrpc/', '')
    if (nsid === 'chat.bsky.convo.getConvoForMembers') {
      const members = [...new Set([me, ...url.searchParams.getAll('members')])].sort()
      const id = 'convo-' + Buffer.from(members.join(',')).toString('base64url').slice(0, 40)
      if (!convos.has(id)) convos.set(id, { id, members, messages: [] })
      return json(res, 200, { convo: await view(convos.get(id)) })
    }
    if (nsid === 'chat.bsky.convo.listConvos') {
      const mine = [...convos.values()].filter((c) => c.members.includes(me))
      return json(res, 200, { convos: await Promise.all(mine.map(view)) })
    }
    if (nsid === 'chat.bsky.convo.sendMessage' && req.method === 'POST') {
      const body = await readBody(req)
      const convo = convos.get(body.convoId)
      if (!convo || !convo.members.includes(me))
        return json(res, 400, { error: 'InvalidConvo', message: 'Convo not found' })
      const message = {
        $type: 'chat.bsky.convo.defs#messageView',
        id: `msg-${++sequence}`,
        rev: String(sequence),
        text: String(body.message?.text ?? ''),
        sender: { did: me },
        sentAt: new Date().toISOString(),
      }
      convo.messages.push(message)
      return json(res, 200, message)
    }
    if (nsid === 'chat.bsky.convo.getMessages') {
      const convo = convos.get(url.searchParams.get('convoId'))
      if (!convo) return json(res, 400, { error: 'InvalidConvo', message: 'Convo not found' })
      return json(res, 200, { messages: [...convo.messages].reverse() })
    }
    return json(res, 501, { error: 'MethodNotImplemented', message: nsid })
  })
  return new Promise((resolve) => server.listen(PORTS.chat, () => resolve(server)))
}

function chatDidDocument() {
  return {
    '@context': ['https://www.w3.org/ns/did/v1'],
    id: CHAT_DID,
    service: [
      { id: '#bsky_chat', type: 'BskyChatService', serviceEndpoint: `http://127.0.0.1:${PORTS.chat}` },
    ],
  }
}

// The PDS would fetch these DID documents from the public hosts; they are answered here.
function resolveServiceDidsLocally(network) {
  const appviewDocument = {
    '@context': ['https://www.w3.org/ns/did/v1'],
    id: APPVIEW_WEB_DID,
    service: [
      { id: '#bsky_appview', type: 'BskyAppView', serviceEndpoint: network.bsky.url },
      { id: '#bsky_notif', type: 'BskyNotificationService', serviceEndpoint: network.bsky.url },
    ],
  }
  for (const resolver of [network.pds.ctx.idResolver, network.bsky.ctx.idResolver]) {
    const original = resolver.did.resolveNoCache
    resolver.did.resolveNoCache = async (did) => {
      if (did === CHAT_DID) return chatDidDocument()
      if (did === APPVIEW_WEB_DID) return appviewDocument
      return original.call(resolver.did, did)
    }
  }
}

// Test-only operations the public API cannot do: an expired access token, a suggested follow,
// and waiting until the AppView has indexed every write.
function startControl(network) {
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1')
    try {
      if (url.pathname === '/process') {
        await network.processAll(20000)
        return json(res, 200, {})
      }
      if (url.pathname === '/expired-token') {
        const key = network.pds.ctx.accountManager.jwtKey
        const token = await new jose.SignJWT({ scope: 'com.atproto.access' })
          .setProtectedHeader({ typ: 'at+jwt', alg: 'HS256' })
          .setAudience(network.pds.ctx.cfg.service.did)
          .setSubject(url.searchParams.get('did'))
          .setIssuedAt(Math.floor(Date.now() / 1000) - 7200)
          .setExpirationTime(Math.floor(Date.now() / 1000) - 3600)
          .sign(key)
        return json(res, 200, { accessJwt: token })
      }
      if (url.pathname === '/suggest') {
        const did = url.searchParams.get('did')
        const db = network.bsky.db.db
        const row = await db
          .selectFrom('suggested_follow')
          .select(db.fn.max('order').as('last'))
          .executeTakeFirst()
        await db
          .insertInto('suggested_follow')
          .values({ did, order: Number(row?.last ?? 0) + 1 })
          .onConflict((oc) => oc.doNothing())
          .execute()
        return json(res, 200, {})
      }
      return json(res, 404, { error: 'NotFound' })
    } catch (err) {
      return json(res, 500, { error: 'ControlFailed', message: String(err?.message ?? err) })
    }
  })
  return new Promise((resolve) => server.listen(PORTS.control, () => resolve(server)))
}

async function main() {
  const network = await TestNetwork.create({
    dbPostgresUrl: process.env.DB_POSTGRES_URL,
    dbPostgresSchema: 'ferrow',
    plc: { port: PORTS.plc },
    pds: {
      port: PORTS.pds,
      bskyAppViewCdnUrlPattern: `http://127.0.0.1:${PORTS.bsky}/img/%s/plain/%s/%s`,
    },
    bsky: { port: PORTS.bsky, cdnUrl: `http://127.0.0.1:${PORTS.bsky}/img` },
    ozone: { port: PORTS.ozone },
  })
  resolveServiceDidsLocally(network)
  const chat = await startChat(network)
  const control = await startControl(network)
  const ready = {
    pds: `http://127.0.0.1:${PORTS.pds}`,
    appview: network.bsky.url,
    control: `http://127.0.0.1:${PORTS.control}`,
    chat_did: `${CHAT_DID}#bsky_chat`,
  }
  let closing = false
  const stop = async () => {
    if (closing) return
    closing = true
    chat.close()
    control.close()
    await network.close().catch(() => {})
    process.exit(0)
  }
  process.on('SIGTERM', stop)
  process.on('SIGINT', stop)
  if (process.env.FERROW_PEER_READY) fs.writeFileSync(process.env.FERROW_PEER_READY, JSON.stringify(ready))
  console.log('ready', JSON.stringify(ready))
}

main().catch((err) => {
  console.error(err)
  process.exit(1)
})
