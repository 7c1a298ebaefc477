import type { FastifyPluginAsync } from 'fastify';

/** A release manifest's file name: the shell's operating system and processor, "linux-x86_64.json". */
const MANIFEST_FILE = /^[a-z0-9_]+-[a-z0-9_]+\.json$/;

/**
 * The desktop shell's update server, in place of the maker's, so that the demo's update checks stay on
 * this machine: "/larkspin/latest/{target}-{arch}.json" answers 204 (no release newer than the shell's).
 * In test mode the controls' "update-offer" sets the manifest it answers instead; a test signs that
 * release with a key pair of its own and gives the shell its public key.
 */
const updates: FastifyPluginAsync = async (app) => {
  app.get<{ Params: { file: string } }>('/latest/:file', { config: { auth: 'none' } }, async (req, reply) => {
    if (!MANIFEST_FILE.test(req.params.file)) return reply.status(404).send({ error: 'not_found' });
    const offered = app.controls.updateOffer;
    if (!offered) return reply.status(204).header('cache-control', 'no-store').send();
    return reply.header('cache-control', 'no-store').send(offered);
  });
};

export default updates;
