import { useTx } from '../../../shared/i18n/hooks';
import { Board } from './board';
import { FileOpenerContext, type OpenFile } from './file-opener';
import { LearnButton } from '../../../shared/learn/learn-button';

/** The route "/board": the header and the board. */
export function BoardPage({ openFile }: { openFile?: OpenFile }) {
  const tx = useTx();
  return (
    <FileOpenerContext.Provider value={openFile ?? null}>
      <section className="board-page tw-screen">
        <header className="tw-page-head">
          <h1>{tx('Board')}</h1>
          <span className="tw-muted">{tx('One board per workspace · drag cards between columns')}</span>
          <LearnButton page="board" />
        </header>
        <Board />
      </section>
    </FileOpenerContext.Provider>
  );
}
