import type { FastifyPluginAsync } from 'fastify';
import type { TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { Type } from 'typebox';

/** A release manifest's file name: the shell's operating system and processor, "linux-x86_64.json". */
const MANIFEST_FILE = /^[a-z0-9_]+-[a-z0-9_]+\.json$/;

const Offer = Type.Object({
  // The release manifest offered to every platform, as the shell reads it (version, url, signature, ...),
  // or null to offer nothing again.
  manifest: Type.Union([Type.Record(Type.String(), Type.Unknown()), Type.Null()]),
});

/**
 * The desktop shell's update server, in place of the maker's, so that the demo's update checks stay on
 * this machine: "/larkspin/latest/{target}-{arch}.json" answers 204 (no release newer than the shell's).
 * In test mode "POST /api/test/update-offer" sets the manifest it answers instead; a test signs that
 * release with a key pair of its own and gives the shell its public key.
 */
const updates: FastifyPluginAsync = async (plain) => {
  const app = plain.withTypeProvider<TypeBoxTypeProvider>();
  let offered: Record<string, unknown> | null = null;

  app.get<{ Params: { file: string } }>('/larkspin/latest/:file', { config: { auth: 'none' } }, async (req, reply) => {
    if (!MANIFEST_FILE.test(req.params.file)) return reply.status(404).send({ error: 'not_found' });
    if (!offered) return reply.status(204).header('cache-control', 'no-store').send();
    return reply.header('cache-control', 'no-store').send(offered);
  });

  if (app.settings.testMode) {
    app.post('/api/test/update-offer', { config: { auth: 'none' }, schema: { body: Offer } }, async (req, reply) => {
      offered = req.body.manifest;
      return reply.status(204).send();
    });
  }
};

export default updates;
